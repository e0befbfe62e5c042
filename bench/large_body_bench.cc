// A minimal GTK + WebKitGTK window moving one large body (a file, or 200 MB of generated lines) from the
// core to its page by each road, timed inside the page: the custom scheme's response stream (as one
// buffer, and as many pieces), and the web extension's ArrayBuffer read from a shared-memory file. Then the
// page's own work on the text: decoding it and splitting it into lines.
//   large_body_bench [file]        (needs DISPLAY; TW_BENCH_RUNS=n repeats each road)
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The page's own origin, used in three places that must agree: the address loaded, the origin the
// replies allow, and the string given to the web extension at start-up.
constexpr const char* kOrigin = "tarnwick://localhost";
// The body each road serves. main sets it before the loop starts and gives up its reference after
// the loop ends, so the handlers read it without a check.
GBytes* g_body = nullptr;

// The roads run one after another, so they don't compete. `best` keeps the shortest transfer only,
// leaving decoding and splitting out of the final ratio; the shared-memory time includes fetching
// the token. 'end' is posted after the catch, so a failed road still ends the program.
const char* kPage = R"(<!doctype html><meta charset="utf-8"><body><script>
const runs = Number(new URLSearchParams(location.search).get('runs') || 1);
const report = (line) => window.webkit.messageHandlers.report.postMessage(line);
const take = (token) => new Promise((resolve, reject) =>
  window.__TARNWICK_TAKE_BODY__(token, 'key', (buffer, error) => (buffer ? resolve(buffer) : reject(new Error(error)))));
const best = {};
async function road(name, fetchBody) {
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    const buffer = await fetchBody();
    const t1 = performance.now();
    const text = new TextDecoder().decode(buffer);
    const t2 = performance.now();
    const lines = text.split('\n').length;
    const t3 = performance.now();
    best[name] = Math.min(best[name] ?? Infinity, t1 - t0);
    report(`${name}: ${(t1 - t0).toFixed(0)} ms for ${buffer.byteLength} bytes; decode ${(t2 - t1).toFixed(0)} ms; ` +
           `split into ${lines} lines ${(t3 - t2).toFixed(0)} ms`);
  }
}
(async () => {
  try {
    await road('scheme stream, one buffer', async () => (await fetch('ipc://localhost/whole')).arrayBuffer());
    await road('scheme stream, 1 MiB pieces', async () => (await fetch('ipc://localhost/pieces')).arrayBuffer());
    if (typeof window.__TARNWICK_TAKE_BODY__ !== 'function') report('shared memory: the web extension is not loaded');
    else await road('shared memory', async () => take(await (await fetch('ipc://localhost/token')).text()));
    const stream = best['scheme stream, one buffer'], shared = best['shared memory'];
    if (shared !== undefined) report(`shared memory / scheme stream (best transfers): ${(shared / stream).toFixed(3)}`);
  } catch (e) {
    report('failed: ' + e);
  }
  report('end');
})();
</script>)";

// Takes over the caller's reference to `stream` and drops it at the end; `request` is only
// borrowed. A `size` of -1 means the length is unknown.
void respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const char* type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  // The page is on tarnwick: and fetches from ipc:, which is cross-origin; without this header
  // fetch would reject the reply.
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", kOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  // The first -1 has GLib measure the text up to its terminating NUL. No free function is given
  // because the text is static.
  respond(request, g_memory_input_stream_new_from_data(kPage, -1, nullptr), -1, "text/html");
}

void serve_body(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const gsize size = g_bytes_get_size(g_body);
  if (path == "/whole") {
    respond(request, g_memory_input_stream_new_from_bytes(g_body), static_cast<gint64>(size), "application/octet-stream");
  } else if (path == "/pieces") {
    GInputStream* stream = g_memory_input_stream_new();
    for (gsize at = 0; at < size; at += 1 << 20) {
      // A slice refers to the body's memory and copies nothing. The last one takes the remainder:
      // 200,000,000 bytes make 190 full pieces and one of 770,560.
      GBytes* piece = g_bytes_new_from_bytes(g_body, at, std::min<gsize>(1 << 20, size - at));
      g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), piece);
      // The stream holds its own reference to the piece.
      g_bytes_unref(piece);
    }
    respond(request, stream, static_cast<gint64>(size), "application/octet-stream");
  } else {
    // Every other path, /token among them, gets this fixed token; on_user_message doesn't look at
    // it, as there is only one body.
    respond(request, g_memory_input_stream_new_from_data("1", 1, nullptr), 1, "text/plain");
  }
}

// The extension's request for the body: a shared-memory file with the bytes, handed over with the reply.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  // FALSE leaves a message of another name to other handlers.
  if (std::strcmp(webkit_user_message_get_name(message), "tarnwick-take-body") != 0) return FALSE;
  gsize size = 0;
  const void* data = g_bytes_get_data(g_body, &size);
  int fd = memfd_create("body", MFD_CLOEXEC);
  // One write may take fewer bytes than asked (Linux caps it just under 2 GiB), so the loop goes
  // on from where the last one stopped.
  for (gsize at = 0; at < size;) {
    ssize_t n = write(fd, static_cast<const char*>(data) + at, size - at);
    if (n <= 0) break;
    at += static_cast<gsize>(n);
  }
  // The list takes ownership of the descriptor, so it isn't closed here.
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);
  // The size travels beside the descriptor as a 64-bit number. The reply starts with a floating
  // reference, which sending consumes, so only the list is released below.
  WebKitUserMessage* reply =
      webkit_user_message_new_with_fd_list("tarnwick-take-body", g_variant_new("(t)", guint64{size}), fds);
  webkit_user_message_send_reply(message, reply);
  g_object_unref(fds);
  return TRUE;
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer loop) {
  // The value belongs to `result`, while the string made from it is ours to free.
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* line = jsc_value_to_string(value);
  if (std::strcmp(line, "end") == 0) g_main_loop_quit(static_cast<GMainLoop*>(loop));
  else std::printf("%s\n", line);
  // Shows each line at once even when the output goes to a pipe.
  std::fflush(stdout);
  g_free(line);
}

GBytes* generated_lines() {
  const std::string line = "a line of the large file, long enough to make its length a round hundred bytes with padding .......\n";
  std::string text;
  // The line is 100 bytes, so 2,000,000 of them fill this exactly and the text never reallocates.
  // The page counts 2,000,001 lines, the last one empty after the final newline.
  text.reserve(200u * 1000 * 1000);
  while (text.size() < 200u * 1000 * 1000) text += line;
  // The string moves to the heap and the GBytes deletes it with its last reference, which avoids a
  // second copy of 200 MB.
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
                                    owned);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc > 1) {
    GMappedFile* file = g_mapped_file_new(argv[1], FALSE, nullptr);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    // The bytes keep the mapping alive after the unref below. Pages are read in on first touch, so
    // the first transfer may include disk time.
    g_body = g_mapped_file_get_bytes(file);
    g_mapped_file_unref(file);
  } else {
    g_body = generated_lines();
  }
  const char* runs = std::getenv("TW_BENCH_RUNS");

  WebKitWebContext* context = webkit_web_context_new();
  // The sandbox and extension settings apply to web processes started later, so they come before
  // the view is created.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_web_extensions_directory(context, TARNWICK_WEB_EXTENSION_DIR);
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(kOrigin));
  webkit_web_context_register_uri_scheme(context, "tarnwick", serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", serve_body, nullptr, nullptr);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The name after
  // "::" must match the registered one and the page's messageHandlers.report.
  g_signal_connect(content, "script-message-received::report", G_CALLBACK(on_report), loop);
  webkit_user_content_manager_register_script_message_handler(content, "report");
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  std::string url = std::string(kOrigin) + "/?runs=" + (runs ? runs : "1");
  webkit_web_view_load_uri(view, url.c_str());
  // Returns once on_report receives "end".
  g_main_loop_run(loop);
  gtk_widget_destroy(window);
  g_bytes_unref(g_body);
  return 0;
}
