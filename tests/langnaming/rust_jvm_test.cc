// Rust, Java, Kotlin (with Gradle scripts) and Scala namers on real-looking sources.
#include <gtest/gtest.h>

#include "langnaming/languages/code.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

// Each row pairs a Rust source with the raw name `name_rust` must return, and `std::nullopt` means
// no name at all. The rows pin a ranking by kind of item, not by position: in the first row
// `Config` stands before `cli` in the text, yet the module wins. An inner doc comment serves only
// when no item gives a name, which is why the row with `fn main` alone can still be named by its
// `//!` line.
TEST(RustNamer, ListOrderThenInnerDocComment) {
  std::string late_doc;
  for (int i = 0; i < 20; ++i) late_doc += "// filler\n";
  late_doc += "//! Too late to be seen\n";
  const NamerCase cases[] = {
      {"pub mod beats an earlier struct", "pub struct Config {\n    pub port: u16,\n}\n\npub mod cli;\n", "cli"},
      {"fn main only", "fn main() {\n    println!(\"hi\");\n}\n", std::nullopt},
      {"doc comment when main is all", "//! Command-line entry point.\nfn main() {}\n", "Command-line entry point."},
      {"attribute skipped, five bytes enough", "#![allow(dead_code)]\n//! Tools\n", "Tools"},
      {"three bytes passed over, walk goes on", "//! Cli\n//! Parses flags for the daemon\n", "Parses flags for the daemon"},
      {"a use line ends the walk", "use std::io;\n//! Never reached here\n", std::nullopt},
      {"line 21 never seen", late_doc, std::nullopt},
      {"crate-visible enum", "pub(crate) enum Command {\n    Run,\n}\n", "Command"},
      {"macro", "#[macro_export]\nmacro_rules! hashmap {\n    () => {};\n}\n", "hashmap"},
  };
  expect_namer(name_rust, cases);
  // The trait of an impl block is what the pattern sees first, not the type it is implemented for.
  EXPECT_EQ(name_rust("impl Display for Token {}\n"), "Display");
}

// A package contributes its last two parts joined by a hyphen, so `com.example.billing` gives
// `example-billing`, while the lone part `app` is too generic and leaves the choice to a method. A
// static import is named by its class, not by the member after it: `Assert`, not `assertEquals`.
TEST(JavaNamer, TypesPackageImportsMethods) {
  const NamerCase cases[] = {
      {"class beats package", "package com.example.billing;\n\npublic class InvoiceService {\n}\n", "InvoiceService"},
      {"package only", "package com.example.billing;\n", "example-billing"},
      {"generic package", "package app;\n", std::nullopt},
      {"generic package, a method decides",
       "package app;\n\n  public static String formatTotal(long cents) {\n    return \"\";\n  }\n", "formatTotal"},
      {"Main is not generic", "public class Main {\n  public static void main(String[] args) {}\n}\n", "Main"},
      {"static import", "import static org.junit.Assert.assertEquals;\n", "Assert"},
      {"annotated record", "@JsonInclude(Include.NON_NULL)\npublic record OrderLine(String sku) {}\n", "OrderLine"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_java, cases);
}

// Gradle patterns run before the Kotlin rules, and a script without a usable Gradle name still
// reaches the latter. The description wins although it stands below the plugins block, but with
// just two characters it fails to match and the last part of the plugin id is used. Among tasks,
// `clean` is passed over for `generateDocs`; among composables, the lower-case `greeting` is
// passed over for `ProfileCard`.
TEST(KotlinNamer, GradleScriptsThenKotlinRules) {
  const NamerCase cases[] = {
      {"settings script", "rootProject.name = \"inventory\"\ninclude(\":core\")\n", "inventory"},
      {"plugin id last segment", "plugins {\n    id(\"org.jetbrains.kotlin.jvm\") version \"2.0.0\"\n}\n", "jvm"},
      {"skipped plugin falls through to the Kotlin rules", "plugins {\n    id(\"application\")\n}\n", std::nullopt},
      {"description first", "plugins {\n    `java-library`\n}\ndescription = \"Billing service core\"\n",
       "Billing service core"},
      {"two-character description does not match", "plugins {\n    id(\"io.ktor.plugin\")\n}\ndescription = \"ab\"\n",
       "plugin"},
      {"registered tasks", "tasks.register(\"clean\") {}\ntasks.register<Copy>(\"generateDocs\") {}\n", "generateDocs"},
      {"project reference", "dependencies {\n    implementation(project(\":libs:payments\"))\n}\n", "payments"},
      {"activity", "class MainActivity : AppCompatActivity() {\n    override fun onCreate(b: Bundle?) {}\n}\n",
       "MainActivity"},
      {"JvmName beats a class", "@file:JvmName(\"StringUtils\")\npackage text\n\nclass Formatting\n", "StringUtils"},
      {"main and app are skipped", "package com.example.app\n\nfun main() {}\n", std::nullopt},
      {"composable", "@Composable\nfun greeting(name: String) {}\n@Composable\nfun ProfileCard() {}\n", "ProfileCard"},
      {"extension function", "fun String.toSlug(): String = lowercase()\n", "toSlug"},
  };
  expect_namer(name_kotlin, cases);
}

// A type outranks both the package line above it and the methods inside it, so `LineItem` wins
// over `shop.model`. Methods such as `apply` and `toString` that occur in many classes give no
// name.
TEST(ScalaNamer, TypesDefsAndPackage) {
  const NamerCase cases[] = {
      {"package object beats the word object", "package object utils {\n  def clamp(x: Int) = x\n}\n", "utils"},
      {"Main is not in the skip list", "object Main extends App {\n  println(\"hi\")\n}\n", "Main"},
      {"apply and toString only", "def apply(x: Int) = x\ndef toString = \"\"\n", std::nullopt},
      {"case class", "package shop.model\n\nfinal case class LineItem(sku: String, qty: Int)\n", "LineItem"},
  };
  expect_namer(name_scala, cases);
}

}  // namespace
}  // namespace tw::langnaming
