// Ruby and PHP namers: whole-file shapes (gem specifications, migrations, Gemfiles), then scored declarations.
#include <gtest/gtest.h>

#include "langnaming/languages/code.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

// A recognised file shape settles the name before any class or method is scored. A Gemfile needs
// the rubygems.org source; its first three gem lines are read and tool gems skipped, so rake,
// rails, pg gives gemfile-rails. If nothing but tools is left, the name is plain "gemfile".
TEST(RubyNamer, FileShapes) {
  const NamerCase cases[] = {
      {"gem specification", "Gem::Specification.new do |spec|\n  spec.name = 'tidy_logs'\n  spec.version = '1.0'\nend\n",
       "tidy_logs"},
      {"name assignment not first: any later .name",
       "Gem::Specification.new do |s|\n  s.version = '0.2'\n  s.name = \"pager\"\nend\n", "pager"},
      {"a .name without a gem specification is not used", "config.name = 'x'\nclass Loader\nend\n", "Loader"},
      {"migration", "class CreateUsers < ActiveRecord::Migration[7.1]\n  def change\n  end\nend\n", "CreateUsers"},
      {"Gemfile", "source 'https://rubygems.org'\n\ngem 'rake'\ngem 'rails', '~> 7.1'\ngem 'pg'\n", "gemfile-rails"},
      {"Gemfile of tool gems only; a fourth line never read",
       "source \"https://rubygems.org\"\ngem 'rake'\ngem 'bundler'\ngem 'rake'\ngem 'puma'\n", "gemfile"},
      {"another registry is an ordinary Ruby file",
       "source 'https://gems.example.com'\ngem 'rails'\ndef boot_app\nend\n", "boot_app"},
  };
  expect_namer(name_ruby, cases);
}

// Expected values are raw names, before slugging, so "users/:id" and "process_payment!" keep their
// punctuation. Qualified names are cut to the part after the last "::", which turns
// Admin::UsersController into UsersController and leaves "class Foo::" with nothing to propose.
// The route '/' is likewise empty without its slash, so the next route is used.
TEST(RubyNamer, ScoredCandidates) {
  const NamerCase cases[] = {
      {"rspec-config found before an equal-scored task",
       "RSpec.configure do |config|\nend\ntask :cleanup do\nend\n", "rspec-config"},
      {"rake task", "desc 'Rebuild search index'\ntask reindex: :environment do\nend\n", "Rebuild"},
      {"describe a constant", "describe UserService do\n  it 'works' do\n  end\nend\n", "UserService"},
      {"describe a namespaced string", "RSpec.describe 'Billing::Invoice' do\nend\n", "Invoice"},
      {"describe a phrase", "describe 'handles refunds' do\nend\n", "handles refunds"},
      {"routes", "get '/'\nget '/users/:id' do\nend\n", "users/:id"},
      {"controller class beats methods",
       "class Admin::UsersController < ApplicationController\n  def index\n  end\n\n  def show\n  end\nend\n",
       "UsersController"},
      {"skipped methods and a bang method",
       "def self.call(env)\nend\ndef initialize\nend\ndef process_payment!\nend\n", "process_payment!"},
      {"empty last segment", "class Foo::\n", std::nullopt},
      {"module", "module Acme::Reporting\nend\n", "Reporting"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_ruby, cases);
  // The filter behind the Gemfile cases: a tool gem maps to no name, other gems pass through
  // unchanged.
  EXPECT_EQ(filter_gem_name("bundler"), std::nullopt);
  EXPECT_EQ(filter_gem_name("sidekiq"), "sidekiq");
}

// The namespace is a fallback, cut to its last segment: App\Services\Billing gives Billing, and a
// trailing backslash leaves an empty segment and so no name. The first row puts the namespace
// above the class, which shows that score, not position, decides. Modifiers such as final,
// abstract and readonly do not hide the class name.
TEST(PhpNamer, DeclarationsAndNamespace) {
  const NamerCase cases[] = {
      {"final class beats the namespace",
       "<?php\n\nnamespace App\\Http\\Controllers;\n\nfinal class InvoiceController extends Controller\n{\n}\n",
       "InvoiceController"},
      {"abstract readonly class beats a function", "abstract readonly class Order {}\nfunction order_total() {}\n",
       "Order"},
      {"TestCase never proposed", "class TestCase {}\n", std::nullopt},
      {"namespace ending in a backslash", "namespace App\\;\n", std::nullopt},
      {"namespace only", "<?php\nnamespace App\\Services\\Billing;\n", "Billing"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_php, cases);
}

}  // namespace
}  // namespace tw::langnaming
