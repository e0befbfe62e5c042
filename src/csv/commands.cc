/*
 * Connects the page's CSV calls to the CsvSessionRegistry, which is addressed by window. A typical
 * handler checks its arguments, fetches the registry, runs the work on the blocking pool and turns
 * the outcome into an Answer. Two layers of Result come back from the pool, the outer for the task
 * and the inner for the operation, and both must be checked. csv_initialize stores a table that
 * the later commands read or change. Mutations first pass through a reader that turns a tagged
 * JSON object into a typed request.
 */
#include "csv/commands.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/arguments.h"
#include "csv/clipboard.h"
#include "csv/parser.h"
#include "csv/session_registry.h"
#include "store/autosave_registry.h"

namespace tw::csv {
namespace {

constexpr char kInitialize[] = "csv_initialize";
constexpr char kMutate[] = "csv_mutate";
constexpr char kGetCell[] = "csv_get_cell";

std::string state_missing(std::string_view command) {
  return "state not managed for field `registry` on command `" + std::string(command) + "`";
}

// nlohmann::json keeps signed and unsigned integers as separate kinds, so a signed value is
// accepted too when it is not negative. A floating-point number gives nothing, even 3.0.
std::optional<uint64_t> as_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

// is_number_integer is also true for unsigned values, so the first test excludes them. An unsigned
// value above 9223372036854775807 gives nothing instead of turning negative.
std::optional<int64_t> as_i64(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v.get<uint64_t>());
  return std::nullopt;
}

// Reads the fields of one mutation kind in the order of `names`, naming the first that is missing or
// ill-typed.
class FieldReader {
 public:
  FieldReader(const Json& object, std::initializer_list<std::string_view> names) : names_(names) {
    // The caller has made sure of an object: its members are always there to read.
    if (auto members = read_record_members(object, names, "", false, describe_argument_value)) {
      members_ = std::move(*members);
    }
  }

  // The index is the field's position in `names`. A failed read returns a default value and lets
  // the caller go on, so error() has to be checked after the last read.
  uint64_t u64(std::size_t i) { return read<uint64_t>(i, "u64", as_u64); }
  // read() has already limited the value to the 32-bit range, so the cast loses nothing.
  int32_t i32(std::size_t i) { return static_cast<int32_t>(read<int64_t>(i, "i32", as_i64)); }
  std::string string(std::size_t i) {
    return read<std::string>(i, "a string", [](const Json& v) -> std::optional<std::string> {
      if (v.is_string()) return v.get<std::string>();
      return std::nullopt;
    });
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  template <class T, class Accept>
  T read(std::size_t i, const char* expected, Accept accept) {
    // Once an error is set, later reads return at once, which keeps the message about the earliest
    // bad field.
    if (error_) return T{};
    const Json* member = i < members_.size() ? members_[i] : nullptr;
    if (!member) {
      error_ = "missing field `" + std::string(names_[i]) + "`";
      return T{};
    }
    auto value = accept(*member);
    // i32() reads through int64_t, so this branch applies the 32-bit limits to it: 2147483647
    // passes, 2147483648 is reported as an invalid type. The unsigned and string reads skip it.
    if constexpr (std::is_same_v<T, int64_t>) {
      if (value && (*value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()))
        value.reset();
    }
    if (!value) {
      error_ = "invalid type: " + describe_argument_value(*member) + ", expected " + expected;
      return T{};
    }
    return std::move(*value);
  }
  // These are views of the caller's names and pointers to JSON values the reader does not own, so
  // both must outlive it. The callers pass string literals and use the reader within one block.
  std::vector<std::string_view> names_;
  std::vector<const Json*> members_;
  std::optional<std::string> error_;
};

constexpr std::string_view kTags[] = {"edit-cell",   "edit-header", "clear-cell", "clear-selection", "delete-rows",
                                      "delete-columns", "add-row", "add-column", "move-rows",       "move-columns"};

// Expects an object and a tag out of kTags, which read_mutation_request checks beforehand. The
// last branch takes what the others leave, so a new tag needs a branch of its own.
Result<CsvMutationRequest> read_fields(std::string_view tag, const Json& value) {
  CsvMutationRequest out;
  std::optional<std::string> error;
  if (tag == "edit-cell") {
    FieldReader f(value, {"rowIndex", "colIndex", "newValue"});
    EditCell r;
    r.row_index = f.u64(0), r.col_index = f.u64(1), r.new_value = f.string(2);
    out = std::move(r), error = f.error();
  } else if (tag == "edit-header") {
    FieldReader f(value, {"colIndex", "newValue"});
    EditHeader r;
    r.col_index = f.u64(0), r.new_value = f.string(1);
    out = std::move(r), error = f.error();
  } else if (tag == "clear-cell") {
    FieldReader f(value, {"rowIndex", "colIndex"});
    // Braced initialisers are evaluated from left to right, so rowIndex is read, and reported if
    // wrong, before colIndex.
    out = ClearCell{f.u64(0), f.u64(1)}, error = f.error();
  } else if (tag == "clear-selection") {
    FieldReader f(value, {"startRow", "endRow", "startCol", "endCol"});
    ClearSelection r;
    r.start_row = f.u64(0), r.end_row = f.u64(1), r.start_col = f.u64(2), r.end_col = f.u64(3);
    out = r, error = f.error();
  } else if (tag == "delete-rows" || tag == "delete-columns") {
    FieldReader f(value, {"start", "end"});
    const uint64_t start = f.u64(0), end = f.u64(1);
    if (tag == "delete-rows") out = DeleteRows{start, end};
    else out = DeleteColumns{start, end};
    error = f.error();
  } else if (tag == "add-row" || tag == "add-column") {
    FieldReader f(value, {"index"});
    const uint64_t index = f.u64(0);
    if (tag == "add-row") out = AddRow{index};
    else out = AddColumn{index};
    error = f.error();
  } else {
    FieldReader f(value, {"start", "end", "direction"});
    const uint64_t start = f.u64(0), end = f.u64(1);
    const int32_t direction = f.i32(2);
    if (tag == "move-rows") out = MoveRows{start, end, direction};
    else out = MoveColumns{start, end, direction};
    error = f.error();
  }
  // After a failed read `out` holds zeros or empty text in place of the bad fields, so it must not
  // be returned before this test.
  if (error) return fail(*error);
  return out;
}

Json progress_message(uint64_t parsed_rows) {
  Json out = Json::object();
  out["type"] = "progress";
  out["parsedRows"] = parsed_rows;
  return out;
}

Task<Answer> csv_initialize(App& app, Request& req) {
  auto registry = app.state<CsvSessionRegistry>();
  if (!registry) co_return Answer::error(state_missing(kInitialize));
  auto text = take_string_argument(kInitialize, "text", req);
  if (!text) co_return Answer::error(text.error());
  auto channel = read_channel_argument(kInitialize, "onEvent", req, app.event_sink());
  if (!channel) co_return Answer::error(channel.error());
  const std::string window = req.window;

  // The registration supplies the cancel handle given to the parser and the number that ties the
  // finished table to this call.
  const CsvParseRegistration run = registry->register_parse(window);
  // Capturing locals by reference works here because the coroutine frame keeps them alive until
  // the await has finished.
  auto parsed = co_await app.runtime().blocking("CSV parse task", [&text, &run, &channel] {
    return parse_csv_session(std::move(*text), *run.cancel,
                             [&channel](uint64_t rows) { channel->send(progress_message(rows)); });
  });
  if (!parsed) co_return Answer::error(parsed.error());
  // Comes before the check of the parse result, so a parse that returned an error is ended as
  // well.
  registry->end_parse(window, run.number);
  if (!parsed->ok()) co_return Answer::error(parsed->error());

  std::shared_ptr<CsvSession> session = std::move(parsed->value());
  session->parse_number = run.number;
  // Taken before store(), because the session is moved away there.
  Json snapshot = csv_snapshot(*session);
  // A newer call of the window that already stored its table wins; this one counts as cancelled.
  if (!registry->store(window, std::move(session))) co_return Answer::error(kParseCancelled);
  co_return Answer::ok(std::move(snapshot));
}

// The table commands below wait for the tables lock, which an edit of a large table holds for a while:
// they run on the blocking pool, so a long edit never freezes the window.
template <class T>
Answer table_answer(Result<Result<T>> joined) {
  if (!joined) return Answer::error(joined.error());
  if (!joined->ok()) return Answer::error(joined->error());
  return Answer::ok(Json(std::move(joined->value())));
}

Task<Answer> csv_get_rows(App& app, Request& req) {
  auto start = read_u64_argument("csv_get_rows", "start", req);
  if (!start) co_return Answer::error(start.error());
  auto end = read_u64_argument("csv_get_rows", "end", req);
  if (!end) co_return Answer::error(end.error());
  auto registry = app.state<CsvSessionRegistry>();
  if (!registry) co_return Answer::error(state_missing("csv_get_rows"));
  // Awaited as a named local: this compiler destroys temporaries of a co_await expression twice.
  auto work = app.runtime().blocking("CSV row page task", [registry, window = req.window, first = *start, last = *end] {
    return registry->rows_page(window, first, last);
  });
  auto joined = co_await work;
  co_return table_answer(std::move(joined));
}

// A signed 64-bit integer argument (-1 is a valid row: the header row).
Result<int64_t> read_i64_argument(std::string_view command, std::string_view key, const Request& req) {
  const Json* body = req.json_body();
  if (!body || !body->is_object()) {
    auto probe = read_u64_argument(command, key, req);  // the common errors of a body that is no object
    return fail(probe ? invalid_argument_message(command, key, "the arguments are not a JSON object") : probe.error());
  }
  auto it = body->find(key);
  if (it == body->end()) {
    return fail(invalid_argument_message(
        command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  auto value = as_i64(*it);
  if (!value) {
    return fail(invalid_argument_message(command, key,
                                         "invalid type: " + describe_argument_value(*it) + ", expected i64"));
  }
  return *value;
}

Task<Answer> csv_get_cell(App& app, Request& req) {
  auto row_index = read_i64_argument(kGetCell, "rowIndex", req);
  if (!row_index) co_return Answer::error(row_index.error());
  auto col = read_u64_argument(kGetCell, "colIndex", req);
  if (!col) co_return Answer::error(col.error());
  auto registry = app.state<CsvSessionRegistry>();
  if (!registry) co_return Answer::error(state_missing(kGetCell));
  // The task owns copies of what it uses, the registry handle included, and so does not depend on
  // `req` while it runs.
  auto work = app.runtime().blocking("CSV cell task", [registry, window = req.window, row = *row_index, c = *col] {
    return registry->cell(window, row, c);
  });
  auto joined = co_await work;
  co_return table_answer(std::move(joined));
}

Task<Answer> csv_mutate(App& app, Request& req) {
  auto object = read_object_argument(kMutate, "mutation", req);
  if (!object) co_return Answer::error(object.error());
  auto request = read_mutation_request(*object);
  // The reader's message names just the field or type at fault; the command and argument names are
  // added here.
  if (!request) co_return Answer::error(invalid_argument_message(kMutate, "mutation", request.error().message));
  auto user_event = read_optional_string_argument(kMutate, "userEvent", req);
  if (!user_event) co_return Answer::error(user_event.error());
  auto registry = app.state<CsvSessionRegistry>();
  if (!registry) co_return Answer::error(state_missing(kMutate));
  // The request and the event are moved into the task and must not be used after this statement.
  auto work = app.runtime().blocking(
      "CSV edit task", [registry, window = req.window, mutation = std::move(*request), event = std::move(*user_event)] {
        return registry->mutate(window, mutation, event);
      });
  auto joined = co_await work;
  co_return table_answer(std::move(joined));
}

// One body serves both undo and redo: the registry method is a template argument, so each
// instantiation is a separate function for kCommands. The error text takes the command name from
// the request for the same reason.
template <Result<Json> (CsvSessionRegistry::*Step)(const std::string&)>
Task<Answer> history_step(App& app, Request& req) {
  auto registry = app.state<CsvSessionRegistry>();
  if (!registry) co_return Answer::error(state_missing(req.command));
  auto work =
      app.runtime().blocking("CSV history task", [registry, window = req.window] { return ((*registry).*Step)(window); });
  auto joined = co_await work;
  co_return table_answer(std::move(joined));
}

// Turns an empty result of registry.text into the kNoCsvSession error, so that flushing and
// copying fail with the same message.
Result<CsvTableText> current_text(CsvSessionRegistry& registry, const std::string& window) {
  auto text = registry.text(window);
  if (!text) return fail(kNoCsvSession);
  return std::move(*text);
}

Task<Answer> csv_flush_text(App& app, Request& req) {
  auto registry = app.state<CsvSessionRegistry>();
  if (!registry) co_return Answer::error(state_missing("csv_flush_text"));
  const std::string window = req.window;
  auto text = co_await app.runtime().blocking("CSV flush task", [&registry, &window] {
    return current_text(*registry, window);
  });
  if (!text) co_return Answer::error(text.error());
  if (!text->ok()) co_return Answer::error(text->error());
  // The text goes out through Answer::raw, not as a JSON value, and the version that came with it
  // is left out.
  co_return Answer::raw(std::move(text->value().text));
}

Task<Answer> csv_copy_to_clipboard(App& app, Request& req) {
  auto registry = app.state<CsvSessionRegistry>();
  if (!registry) co_return Answer::error(state_missing("csv_copy_to_clipboard"));
  const std::string window = req.window;
  auto autosave = app.state<AutosaveRegistry>();
  // Read before the task starts, so a later change of the setting does not affect this copy.
  // Without an autosave registry the text is copied unconverted.
  const bool crlf = autosave && autosave->eol_is_crlf(window);
  auto copied = co_await app.runtime().blocking("CSV clipboard task", [&app, &registry, &window, crlf] {
    auto text = current_text(*registry, window);
    // The returns spell out Result<Json> because a lambda without a declared return type must
    // deduce the same type from all of them.
    if (!text) return Result<Json>(fail(text.error()));
    auto written = write_clipboard_text(app, std::move(text->text), crlf);
    if (!written) return Result<Json>(fail(written.error()));
    Json out = Json::object();
    // Moving text->text away above leaves the version member intact. The byteLength below is the
    // size after conversion, so with CRLF it exceeds the table's own text by one byte per line
    // feed.
    out["version"] = text->version;
    out["byteLength"] = *written;
    return Result<Json>(std::move(out));
  });
  if (!copied) co_return Answer::error(copied.error());
  if (!copied->ok()) co_return Answer::error(copied->error());
  co_return Answer::ok(std::move(copied->value()));
}

// Answers ok even without a registry, unlike the table commands, since there is then nothing to
// drop.
Answer csv_dispose(App& app, Request& req) {
  if (auto registry = app.state<CsvSessionRegistry>()) registry->dispose(req.window);
  return Answer::ok();
}

// Runs outside the blocking pool, so it does not have to wait for a worker there while a parse
// occupies one.
Answer csv_cancel(App& app, Request& req) {
  if (auto registry = app.state<CsvSessionRegistry>()) registry->cancel_parse(req.window);
  return Answer::ok();
}

// Pairs the names the page sends with their handlers. A name added here must also go into
// kApplicationCommands in permissions.cc, or command_allowed refuses it.
constexpr Command kCommands[] = {
    async_command(kInitialize, csv_initialize),
    async_command("csv_get_rows", csv_get_rows),
    async_command(kGetCell, csv_get_cell),
    async_command(kMutate, csv_mutate),
    async_command("csv_undo", history_step<&CsvSessionRegistry::undo>),
    async_command("csv_redo", history_step<&CsvSessionRegistry::redo>),
    async_command("csv_flush_text", csv_flush_text),
    async_command("csv_copy_to_clipboard", csv_copy_to_clipboard),
    sync_command("csv_dispose", csv_dispose),
    sync_command("csv_cancel", csv_cancel),
};

}  // namespace

// Checks from the outside in: an object, a `type` member, a string, a known tag. The remaining
// fields are left to read_fields.
Result<CsvMutationRequest> read_mutation_request(const Json& value) {
  if (!value.is_object()) return fail("invalid type: " + describe_argument_value(value) + ", expected internally tagged enum CsvMutationRequest");
  auto tag = value.find("type");
  if (tag == value.end()) return fail(std::string("missing field `type`"));
  if (!tag->is_string()) return fail("invalid type: " + describe_argument_value(*tag) + ", expected variant identifier");
  const std::string& name = tag->get_ref<const std::string&>();
  bool known = false;
  for (std::string_view t : kTags) known = known || t == name;
  // Must come before read_fields, which would take an unknown tag for a column move.
  if (!known) {
    std::string list;
    // The test for an empty list leaves out the comma before the first tag, giving "`edit-cell`,
    // `edit-header`" and so on in the order of kTags.
    for (std::string_view t : kTags) list += (list.empty() ? "`" : ", `") + std::string(t) + "`";
    return fail("unknown variant `" + name + "`, expected one of " + list);
  }
  return read_fields(name, value);
}

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const Command> csv_commands() { return kCommands; }

}  // namespace tw::csv
