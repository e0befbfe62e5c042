// Loaded into the web process: hands the page a large answer's body as an ArrayBuffer read from the
// shared memory the core passes with the reply, instead of the scheme's response stream (several seconds
// for 200 MB).
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::string g_origin;  // the page's own origin, given by the core when the process starts
WebKitWebExtension* g_extension = nullptr;

constexpr const char* kTakeMessage = "tarnwick-take-body";
constexpr const char* kTakeFunction = "__TARNWICK_TAKE_BODY__";

bool own_origin(const char* uri) {
  if (!uri || g_origin.empty()) return false;
  const size_t n = g_origin.size();
  return std::strncmp(uri, g_origin.c_str(), n) == 0 && uri[n] == '/';
}

// Calls back with the body (taken over; null on failure) or the error's text.
void call_back(JSCValue* callback, JSCValue* body, const char* error) {
  JSCContext* context = jsc_value_get_context(callback);
  if (!body) body = jsc_value_new_null(context);
  JSCValue* message = error ? jsc_value_new_string(context, error) : jsc_value_new_null(context);
  JSCValue* result = jsc_value_function_call(callback, JSC_TYPE_VALUE, body, JSC_TYPE_VALUE, message, G_TYPE_NONE);
  if (result) g_object_unref(result);
  g_object_unref(message);
  g_object_unref(body);
}

// Reads the whole file into the buffer.
bool read_all(int fd, char* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    ssize_t n = ::pread(fd, data + at, size - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// The web process forbids an ArrayBuffer over memory it did not allocate itself (its primitive cage), so
// the shared bytes are read into a buffer the page's engine allocates: one copy, tens of milliseconds.
JSCValue* read_body(JSCContext* context, WebKitUserMessage* reply, std::string& error) {
  GVariant* params = webkit_user_message_get_parameters(reply);
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(t)")) || !fds || g_unix_fd_list_get_length(fds) != 1) {
    error = "the answer's body did not arrive";
    return nullptr;
  }
  guint64 size = 0;
  g_variant_get(params, "(t)", &size);
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) {
    error = "the answer's body did not arrive";
    return nullptr;
  }
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  JSCValue* buffer = nullptr;
  if (!array || jsc_context_get_exception(context)) {
    jsc_context_clear_exception(context);
    error = "no room for the answer's body";
  } else {
    gsize length = 0;
    auto* data = static_cast<char*>(jsc_value_typed_array_get_data(array, &length));
    if (length != size || !read_all(fd, data, size))
      error = std::string("the answer's body could not be read: ") + std::strerror(errno);
    else
      buffer = jsc_value_typed_array_get_buffer(array);
  }
  if (array) g_object_unref(array);
  close(fd);
  return buffer;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  JSCValue* callback = static_cast<JSCValue*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  JSCContext* context = jsc_value_get_context(callback);
  if (!reply) {
    call_back(callback, nullptr, error ? error->message : "no answer");
  } else if (std::strcmp(webkit_user_message_get_name(reply), kTakeMessage) != 0) {
    // A refusal carries the core's message.
    GVariant* params = webkit_user_message_get_parameters(reply);
    const char* text = "refused";
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) g_variant_get(params, "(&s)", &text);
    call_back(callback, nullptr, text);
  } else {
    std::string problem;
    JSCValue* body = read_body(context, reply, problem);
    call_back(callback, body, body ? nullptr : problem.c_str());
  }
  if (reply) g_object_unref(reply);
  if (error) g_error_free(error);
  g_object_unref(callback);
}

// The page's call: (token, invoke key, callback(buffer, error)). The core checks the key and the origin.
void take_body(const char* token, const char* key, JSCValue* callback, gpointer page_id) {
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(page_id));
  JSCContext* context = jsc_context_get_current();
  if (!callback || !jsc_value_is_function(callback)) {
    jsc_context_throw(context, "a callback is needed");
    return;
  }
  const char* uri = page ? webkit_web_page_get_uri(page) : nullptr;
  if (!own_origin(uri)) {
    call_back(callback, nullptr, "Origin not allowed");
    return;
  }
  GVariant* params = g_variant_new("(sss)", token ? token : "", key ? key : "", uri);
  WebKitUserMessage* message = webkit_user_message_new(kTakeMessage, params);
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, g_object_ref(callback));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !own_origin(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* function =
      jsc_value_new_function(context, kTakeFunction, G_CALLBACK(take_body),
                             GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 3, G_TYPE_STRING,
                             G_TYPE_STRING, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kTakeFunction, JSC_VALUE_PROPERTY_ENUMERABLE, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                             const GVariant* data) {
  g_extension = extension;
  if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING))
    g_origin = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
