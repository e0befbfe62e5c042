// The command bridge: fetch() POSTs to ipc://localhost/<command> from the page, answered on the main loop.
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/navigation.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/request_order.h"

namespace tw::gtk {
namespace {

constexpr const char* kKeyHeader = "Tarnwick-Invoke-Key";
// The page sends it when the web extension can take large bodies; the answer then names the body's token.
constexpr const char* kBodyRoadHeader = "Tarnwick-Body-Road";
constexpr const char* kBodyTokenHeader = "Tarnwick-Body-Token";
constexpr const char* kTakeMessage = "tarnwick-take-body";

// Finishes a scheme request on the main loop with a status, a content type, a body and extra headers.
void finish(WebKitURISchemeRequest* request, int status, const char* content_type, std::string body, bool cors,
            const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  // The body is handed to WebKit without a copy: the bytes own the string.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  const gint64 size = static_cast<gint64>(owned->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // fetch() does not see the content type given above: it reads the header map.
  soup_message_headers_replace(headers, "Content-Type", content_type);
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  if (cors) soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(kPageOrigin).c_str());
  std::string exposed;
  for (const auto& [name, value] : extra) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
    exposed += (exposed.empty() ? "" : ", ") + name;
  }
  // The page is another origin: without this its fetch cannot read the headers above.
  if (cors && !exposed.empty()) soup_message_headers_replace(headers, "Access-Control-Expose-Headers", exposed.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_json(WebKitURISchemeRequest* request, int status, const Json& value, bool cors = true) {
  finish(request, status, "application/json", json_text(value), cors);
}

// The scheme's stream takes seconds for 200 MB, in one buffer or in many; where the page can take a large
// body from shared memory, the answer carries only its token.
void share_large_body(AnswerResponse& response) {
  if (response.status != 200 || response.body.size() < kSharedBodyMinSize ||
      std::strcmp(response.content_type, "application/octet-stream") != 0)
    return;
  std::optional<std::string> token = shell().bodies.put(response.body);
  if (!token) return;
  std::string().swap(response.body);
  response.headers.emplace_back(kBodyTokenHeader, std::move(*token));
}

// The responder of one call: answers once, always on the main loop, keeping the request alive till then.
Responder::Sink sink_for(WebKitURISchemeRequest* request, bool shared_road) {
  g_object_ref(request);
  auto holder = std::shared_ptr<WebKitURISchemeRequest>(request, [](WebKitURISchemeRequest* r) {
    // The last reference may be dropped on a worker thread; the unref belongs to the main loop.
    post_to_main([r] { g_object_unref(r); });
  });
  return [holder, shared_road](Answer answer) {
    // Built where the answer comes from, so copying a large body into shared memory keeps off the main loop.
    AnswerResponse response = answer_response(std::move(answer));
    if (shared_road) share_large_body(response);
    post_to_main([holder, response = std::move(response)]() mutable {
      finish(holder.get(), response.status, response.content_type, std::move(response.body), true, response.headers);
    });
  };
}

std::string url_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// ---- framework commands: events, window, clipboard, operating system -----------------------------------

std::atomic<uint64_t> next_listener{1};

Answer framework_command(const std::string& name, Request& req) {
  const Json* args = req.json_body();
  Json empty = Json::object();
  if (!args || !args->is_object()) args = &empty;
  ShellWindow* w = shell().find(req.window);
  if (name == "plugin:event|emit") {
    // Page-emitted events go back to the page's own listeners; no core logic listens to them.
    if (!args->contains("event") || !(*args)["event"].is_string()) return Answer::error("event name missing");
    shell().app->events().emit((*args)["event"].get<std::string>(), args->value("payload", Json()), "");
    return Answer::ok();
  }
  if (name == "plugin:event|listen") return Answer::ok(next_listener++);
  if (name == "plugin:event|unlisten") return Answer::ok();
  if (name == "plugin:os|type") return Answer::ok("linux");
  if (name == "plugin:clipboard|write_text") {
    if (!args->contains("text") || !(*args)["text"].is_string()) return Answer::error("text missing");
    GtkClipboard* clip = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const auto& text = (*args)["text"].get_ref<const std::string&>();
    gtk_clipboard_set_text(clip, text.data(), static_cast<gint>(text.size()));
    return Answer::ok();
  }
  if (!w || !w->window) return Answer::error("window not found");
  if (name == "plugin:window|close") {
    gtk_window_close(w->window);
    return Answer::ok();
  }
  if (name == "plugin:window|minimize") {
    gtk_window_iconify(w->window);
    return Answer::ok();
  }
  if (name == "plugin:window|toggle_maximize" || name == "plugin:window|drag_toggle_maximize") {
    if (gtk_window_is_maximized(w->window)) gtk_window_unmaximize(w->window);
    else gtk_window_maximize(w->window);
    return Answer::ok();
  }
  if (name == "plugin:window|is_maximized") return Answer::ok(static_cast<bool>(gtk_window_is_maximized(w->window)));
  if (name == "plugin:window|start_dragging") {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The page asks once the pointer has moved: from the press point the window keeps up with it.
    if (w->press_root) std::tie(x, y) = *w->press_root;
    gtk_window_begin_move_drag(w->window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return Answer::ok();
  }
  return Answer::error(command_not_found_message(name));
}

// ---- one call -----------------------------------------------------------------------------------------

// Runs on the main loop once the body is read: framework commands here, application commands through
// the dispatcher.
void deliver(Request req) {
  if (req.command.rfind("plugin:", 0) == 0) {
    req.responder.answer(framework_command(req.command, req));
    return;
  }
  std::string name = req.command;
  const auto& dispatch = shell().hooks.dispatch;
  if (!dispatch || !dispatch(std::move(req))) req.responder.answer(Answer::error(command_not_found_message(name)));
}

struct PendingBody {
  Request req;
  GInputStream* stream = nullptr;
  bool bytes = false;
  uint64_t number = 0;  // in the window's arrival order
};

// Each window's requests, numbered as they arrive (the order the page sent them). On the main loop.
RequestOrder& order_of(const std::string& window) {
  static std::map<std::string, RequestOrder> orders;
  return orders[window];
}

// Back on the main loop once the body is read or has failed: waits there for the window's earlier
// requests, then runs `delivery`.
void when_turn_comes(const std::shared_ptr<PendingBody>& pending, std::function<void()> delivery) {
  post_to_main([pending, delivery = std::move(delivery)]() mutable {
    order_of(pending->req.window).ready(pending->number, std::move(delivery));
  });
}

void refuse(const std::shared_ptr<PendingBody>& pending, std::string message) {
  when_turn_comes(pending, [pending, message = std::move(message)] {
    pending->req.responder.answer(Answer::error(message));
  });
}

// Reads the body off the main thread (it may be 200 MB) and parses JSON there too; bodies of one window
// are read in parallel, and dispatch keeps their arrival order.
void read_body_then_deliver(std::shared_ptr<PendingBody> pending) {
  pending->number = order_of(pending->req.window).admit();
  bool posted = shell().app->runtime().blocking_pool().post([pending] {
    std::string data;
    if (pending->stream) {
      char buf[1 << 16];
      GError* error = nullptr;
      for (;;) {
        gssize n = g_input_stream_read(pending->stream, buf, sizeof buf, nullptr, &error);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
      }
      if (error) {
        refuse(pending, std::string("Failed to read the request body: ") + error->message);
        g_error_free(error);
        return;
      }
    }
    if (pending->bytes) {
      pending->req.body = Bytes{std::move(data)};
    } else {
      ParsedBody body = data.empty() ? ParsedBody{Json::object(), {}} : parse_request_body(data);
      Json& parsed = body.value;
      if (parsed.is_discarded()) {
        refuse(pending, "Invalid arguments for command " + pending->req.command + ": the body is not JSON.");
        return;
      }
      pending->req.body = std::move(parsed);
      pending->req.repeated_members = std::move(body.repeated_members);
    }
    when_turn_comes(pending, [pending] { deliver(std::move(pending->req)); });
  });
  // Its number must still come up, or the window's later requests would wait for ever.
  if (!posted) refuse(pending, "Failed to read the request body: the program is shutting down.");
}

void handle_ipc(WebKitURISchemeRequest* request, gpointer) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  std::string path = url_decode(webkit_uri_scheme_request_get_path(request));
  std::string command = path.empty() ? path : path.substr(1);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* key = headers ? soup_message_headers_get_one(headers, kKeyHeader) : nullptr;
  std::optional<BridgeRefusal> refusal = BridgeRefusal{403, "Origin not allowed", false};
  if (shell().hooks.check_call) refusal = shell().hooks.check_call(origin, method, key, shell().invoke_key, command);
  if (refusal) {
    finish_json(request, refusal->status, refusal->message, refusal->cors);
    return;
  }
  auto pending = std::make_shared<PendingBody>();
  pending->req.command = command;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ShellWindow* window = shell().find_by_view(view);
  pending->req.window = window ? window->label : "main";
  SoupMessageHeadersIter it;
  const char *name, *value;
  soup_message_headers_iter_init(&it, headers);
  while (soup_message_headers_iter_next(&it, &name, &value)) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    pending->req.headers[lower] = value;
  }
  const char* type = soup_message_headers_get_content_type(headers, nullptr);
  pending->bytes = type && std::strcmp(type, "application/octet-stream") == 0;
  pending->stream = webkit_uri_scheme_request_get_http_body(request);
  const char* road = soup_message_headers_get_one(headers, kBodyRoadHeader);
  pending->req.responder = Responder(command, sink_for(request, road && std::strcmp(road, "shared") == 0));
  read_body_then_deliver(pending);
}

void refuse_take(WebKitUserMessage* message, const std::string& text) {
  webkit_user_message_send_reply(message, webkit_user_message_new("refused", g_variant_new("(s)", text.c_str())));
}

// The web extension asks for a body by its token, with the key the page gave it and the page's address.
gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kTakeMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) {
    refuse_take(message, "Invalid request for a body.");
    return TRUE;
  }
  const char *token = nullptr, *key = nullptr, *page_uri = nullptr;
  g_variant_get(params, "(&s&s&s)", &token, &key, &page_uri);
  const auto& check = shell().hooks.check_take;
  // The web process's word on its address is checked, and so is what the view itself shows.
  std::optional<BridgeRefusal> refusal = BridgeRefusal{403, "Origin not allowed", false};
  if (check) refusal = check(webkit_web_view_get_uri(view), key, shell().invoke_key);
  if (!refusal && check) refusal = check(page_uri, key, shell().invoke_key);
  if (refusal) {
    refuse_take(message, refusal->message);
    return TRUE;
  }
  std::optional<SharedBodies::Body> body = shell().bodies.take(token);
  if (!body) {
    refuse_take(message, "The answer's body is no longer waiting.");
    return TRUE;
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&body->fd, 1);  // takes the descriptor over
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(kTakeMessage, g_variant_new("(t)", guint64{body->size}), fds));
  g_object_unref(fds);
  return TRUE;
}

}  // namespace

void register_bridge(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "ipc", handle_ipc, nullptr, nullptr);
}

void connect_body_takes(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

// ---- core -> page ---------------------------------------------------------------------------------------

namespace {

void call_receive(WebKitWebView* view, const char* kind, const std::string& target, const std::string& json,
                  GAsyncReadyCallback callback, gpointer data) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "kind", g_variant_new_string(kind));
  g_variant_builder_add(&args, "{sv}", "target", g_variant_new_string(target.c_str()));
  g_variant_builder_add(&args, "{sv}", "json", g_variant_new_string(json.c_str()));
  webkit_web_view_call_async_javascript_function(
      view, "return window.__TARNWICK_RECEIVE__ ? window.__TARNWICK_RECEIVE__(kind, target, json) : false", -1,
      g_variant_builder_end(&args), nullptr, nullptr, nullptr, callback, data);
}

void deliver_to_page(const std::string& window, const char* kind, const std::string& target, const std::string& json) {
  for (auto& [label, w] : shell().windows) {
    if (!w.view || (!window.empty() && label != window)) continue;
    call_receive(w.view, kind, target, json, nullptr, nullptr);
  }
}

void on_event_delivered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  (*done)(taken);
}

class GtkEvents : public EventSink {
 public:
  void emit(const std::string& event, const Json& payload, const std::string& window) override {
    std::string json = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    post_to_main([event, json = std::move(json), window] { deliver_to_page(window, "event", event, json); });
  }

  void channel_send(const std::string& window, uint64_t channel_id, const Json& message) override {
    // The index is taken and the delivery queued under one lock, so the page sees the send order.
    std::lock_guard lock(mu_);
    uint64_t index = next_index_[{window, channel_id}]++;
    Json wrapped = {{"index", index}, {"message", message}};
    std::string json = wrapped.dump(-1, ' ', false, Json::error_handler_t::replace);
    post_to_main([window, channel_id, json = std::move(json)] {
      deliver_to_page(window, "channel", std::to_string(channel_id), json);
    });
  }

 private:
  std::mutex mu_;
  std::map<std::pair<std::string, uint64_t>, uint64_t> next_index_;
};

}  // namespace

std::shared_ptr<EventSink> make_event_sink() { return std::make_shared<GtkEvents>(); }

void deliver_event(const std::string& label, const std::string& event, const Json& payload,
                   std::function<void(bool taken)> done) {
  ShellWindow* w = shell().find(label);
  if (!w || !w->view) {
    done(false);
    return;
  }
  std::string json = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  call_receive(w->view, "event", event, json, on_event_delivered, new std::function<void(bool)>(std::move(done)));
}

}  // namespace tw::gtk
