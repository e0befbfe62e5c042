// The formatters of tarnwick-formatter. The host calls tarnwickFormat(header, text) and receives one
// __tarnwickReply(kind, text): 0 formatted text, 1 error description. The formatters of markup.js (CSS,
// YAML, HTML, Svelte) are loaded on their first use, which keeps the host's start short.
import { createFromBuffer } from "@dprint/formatter";

// Each WebAssembly formatter is compiled on first use and kept for the life of the host.
const wasmFormatters = new Map();
function wasmFormatter(name) {
  let formatter = wasmFormatters.get(name);
  if (!formatter) {
    formatter = createFromBuffer(globalThis.__tarnwickAsset(name));
    wasmFormatters.set(name, formatter);
  }
  return formatter;
}

function formatWithWasm(plugin, fileName, text, config, keepCode) {
  const formatter = wasmFormatter(plugin);
  // Empty global settings: only the keys given here apply.
  formatter.setConfig({}, config);
  // Markdown code blocks keep their text as written.
  formatter.setHostFormatter(keepCode ? (request) => request.fileText : undefined);
  return formatter.formatText({ filePath: fileName, fileText: text });
}

// Svelte scripts go to the WebAssembly formatter from markup.js.
globalThis.tarnwickWasmFormat = formatWithWasm;

function markup() {
  if (!globalThis.tarnwickMarkup) globalThis.__tarnwickLoad("markup");
  return globalThis.tarnwickMarkup;
}

async function format(request, text) {
  const c = request.config;
  switch (request.formatter) {
    case "typescript":
      return formatWithWasm("typescript", request.fileName, text, c, false);
    case "markdown":
      return formatWithWasm("markdown", "file.md", text, c, true);
    case "toml":
      return formatWithWasm("toml", request.fileName, text, c, false);
    case "css":
    case "yaml":
    case "html":
    case "svelte":
      return markup().format(request, text);
    default:
      throw new Error("unknown formatter " + request.formatter);
  }
}

function describe(error) {
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

globalThis.tarnwickFormat = (header, text) => {
  let request;
  try {
    request = JSON.parse(header);
  } catch (error) {
    globalThis.__tarnwickReply(1, describe(error));
    return;
  }
  Promise.resolve()
    .then(() => format(request, text))
    .then(
      (out) => globalThis.__tarnwickReply(0, out),
      (error) => globalThis.__tarnwickReply(1, describe(error)),
    );
};
