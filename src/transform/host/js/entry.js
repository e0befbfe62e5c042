// The formatters of tarnwick-formatter. The host calls tarnwickFormat(header, text) and receives one
// __tarnwickReply(kind, text): 0 formatted text, 1 error description, 2 the formatter itself failed (a
// WebAssembly trap or an exhausted stack: its module is unusable from then on). The formatters of markup.js (CSS,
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

// Set when a formatter broke during the current request, whatever later code makes of the error.
let broken = false;

function formatWithWasm(plugin, fileName, text, config, keepCode) {
  const formatter = wasmFormatter(plugin);
  try {
    // Empty global settings: only the keys given here apply.
    formatter.setConfig({}, config);
    // Markdown code blocks keep their text as written.
    formatter.setHostFormatter(keepCode ? (request) => request.fileText : undefined);
    return formatter.formatText({ filePath: fileName, fileText: text });
  } catch (error) {
    // A trap leaves the module's memory and stack as they were: the next use gets a fresh instance.
    if (error instanceof WebAssembly.RuntimeError || error instanceof RangeError) {
      broken = true;
      wasmFormatters.delete(plugin);
    }
    throw error;
  }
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
  broken = false;
  Promise.resolve()
    .then(() => format(request, text))
    .then(
      (out) => globalThis.__tarnwickReply(0, out),
      (error) => {
        const failed = broken || error instanceof WebAssembly.RuntimeError || error instanceof RangeError;
        globalThis.__tarnwickReply(failed ? 2 : 1, describe(error));
      },
    );
};
