/*
 * Stores and reads the app's settings as text, checking each write against a fixed catalogue of
 * keys. A write goes through `validate_setting`, which looks in the two-choice table, then the
 * number table, then the keys with rules of their own, and reaches the store only if it passes.
 * Reads go straight to the store and do not consult the catalogue. A new plain setting therefore
 * needs only a table row, while one with special rules needs a branch in `validate_setting`.
 */
#include "files/commands/settings.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command/arguments.h"
#include "files/commands/last_active.h"
#include "files/text_format.h"
#include "store/storage.h"

namespace tw::files {
namespace {

// A setting with two allowed spellings, compared byte for byte: "dark" passes and "Dark" does not.
struct ChoiceSetting {
  std::string_view key;
  std::string_view first, second;
  std::string_view message;
};

constexpr ChoiceSetting kChoices[] = {
    {"theme", "dark", "light", R"(Theme must be "dark" or "light".)"},
    {"word_wrap", "true", "false", R"(Word wrap must be "true" or "false".)"},
    {"sidebar_open", "true", "false", R"(Sidebar open must be "true" or "false".)"},
    {"startup_behavior", "new", "last", R"(Startup behavior must be "new" or "last".)"},
    {"default_indent_mode", "spaces", "tab", R"(Default indent mode must be "spaces" or "tab".)"},
    {"confirm_before_delete", "true", "false", R"(Confirm before delete must be "true" or "false".)"},
    {"automatic_update_checks", "true", "false", R"(Automatic update checks must be "true" or "false".)"},
};

struct NumberSetting {
  std::string_view key;
  std::string_view label;
  // Both bounds are allowed values, so a font size of 10 or 24 passes, and 9 or 25 is refused.
  std::int32_t min, max;
};

constexpr NumberSetting kNumbers[] = {
    {"font_size", "Font size", 10, 24},
    {"sidebar_width", "Sidebar width", 15, 30},
    {"default_indent_size", "Default indent size", 1, 8},
};

// An optional sign and ASCII digits only, within the signed 32-bit range.
std::optional<std::int32_t> parse_whole_number(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // `std::from_chars` takes a leading minus but no plus, so the sign is removed here and only a
  // minus is put back: "+12" is parsed as "12".
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Catches the empty string and a lone sign.
  if (digits.empty()) return std::nullopt;
  // Refuses blanks, points and a second sign, as in " 12", "12.5" or "--3".
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Read with the sign so that -2147483648 fits.
  std::string signed_text = (negative ? "-" : "") + std::string(digits);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  // A value outside 32 bits, such as 2147483648, ends up here and is reported as not a number
  // rather than as out of range.
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

// Text that does not parse is quoted back as sent, while a number out of range is shown as parsed:
// "+30" for the font size gives "got 30".
Status validate_number(const NumberSetting& setting, const std::string& value) {
  auto number = parse_whole_number(value);
  if (!number) return fail(std::string(setting.label) + " must be a number, got \"" + value + "\".");
  if (*number < setting.min || *number > setting.max)
    return fail(std::string(setting.label) + " must be between " + std::to_string(setting.min) + " and " +
                std::to_string(setting.max) + ", got " + std::to_string(*number) + ".");
  return {};
}

// The catalogue's verdict on one key and value; a null value (a delete) is checked for the key only.
Status validate_setting(const std::string& key, const std::optional<std::string>& value) {
  for (const auto& choice : kChoices) {
    if (key != choice.key) continue;
    // A delete is allowed for a known key whatever its value rules are.
    if (!value || *value == choice.first || *value == choice.second) return {};
    return fail(std::string(choice.message));
  }
  for (const auto& number : kNumbers) {
    if (key != number.key) continue;
    return value ? validate_number(number, *value) : Status{};
  }
  // This key and the encoding use the parsers that reading a file uses, so a stored name is one
  // that a read can understand.
  if (key == "default_line_ending") {
    if (!value || parse_line_ending(*value)) return {};
    return fail(R"(Default line ending must be "lf" or "crlf".)");
  }
  if (key == "default_encoding") {
    if (!value) return {};
    auto parsed = parse_encoding_name(*value);
    if (!parsed) return fail(parsed.error());
    return {};
  }
  if (key == "last_active_file") return value ? validate_last_active_path(*value) : Status{};
  // Refused even for a delete, unlike the keys above, because the notes folder has its own
  // commands for choosing and resetting.
  if (key == "notes_root") return fail("Notes root can only be changed through the native folder picker.");
  return fail("Unknown setting key: " + key);
}

Answer set_app_setting_command(App& app, Request& req) {
  TW_ARG(key, read_string_argument("set_app_setting", "key", req));
  TW_ARG(value, read_optional_string_argument("set_app_setting", "value", req));
  auto storage = app.state<AppStorage>();
  if (!storage) return Answer::error("The settings store is not available.");
  if (auto valid = validate_setting(key, value); !valid) return Answer::error(valid.error());
  // The text is stored as it was sent, not in its parsed form, so "+12" stays "+12".
  if (auto stored = persist_app_setting(*storage, key, value); !stored) return Answer::error(stored.error());
  return Answer::ok(nullptr);
}

Answer get_all_settings_command(App& app, Request&) {
  auto storage = app.state<AppStorage>();
  if (!storage) return Answer::error("The settings store is not available.");
  auto all = load_all_app_settings(*storage);
  if (!all) return Answer::error(all.error());
  // Starts as an object, so an empty store answers {} and not null.
  Json out = Json::object();
  for (auto& [key, value] : *all) out[key] = value;
  return Answer::ok(std::move(out));
}

Answer get_app_setting_command(App& app, Request& req) {
  TW_ARG(key, read_string_argument("get_app_setting", "key", req));
  auto storage = app.state<AppStorage>();
  if (!storage) return Answer::error("The settings store is not available.");
  auto value = get_app_setting_value(*storage, key);
  if (!value) return Answer::error(value.error());
  // A key without a value answers null. Unknown keys are not refused here, so the page cannot tell
  // the two apart.
  return Answer::ok(value->has_value() ? Json(**value) : Json(nullptr));
}

constexpr Command kCommands[] = {
    sync_command("set_app_setting", set_app_setting_command),
    sync_command("get_all_settings", get_all_settings_command),
    sync_command("get_app_setting", get_app_setting_command),
};

}  // namespace

std::span<const Command> settings_commands() { return kCommands; }

}  // namespace tw::files
