// The formatters of tarnwick-formatter. The host calls tarnwickFormat(header, text) and receives one
// __tarnwickReply(kind, text): 0 formatted text, 1 error description.
import { createFromBuffer } from "@dprint/formatter";
import * as prettier from "prettier/standalone";
import * as postcss from "prettier/plugins/postcss";
import * as yaml from "prettier/plugins/yaml";
import * as html from "prettier/plugins/html";
import * as babel from "prettier/plugins/babel";
import * as estree from "prettier/plugins/estree";
import * as svelte from "prettier-plugin-svelte/browser";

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

const prettierPlugins = [postcss, yaml];

function cssOptions(c, syntax) {
  return { parser: syntax, plugins: prettierPlugins, useTabs: c.useTabs, tabWidth: c.indentWidth, printWidth: c.printWidth };
}

// The code inside a Svelte component, routed by its language: scripts to the JavaScript and TypeScript
// formatter, styles to the CSS formatter, anything else kept as written. The Svelte plugin asks for these
// parsers by name; a block that fails keeps its text there and its error fails the whole run afterwards.
let embedded = null;
function routedParser(route) {
  return {
    astFormat: "tarnwick-embedded",
    locStart: () => 0,
    locEnd: (node) => node.text.length,
    async parse(text) {
      let out = text;
      try {
        out = await route(text);
      } catch (error) {
        embedded.errors.push(describe(error));
        throw error;
      }
      return { type: "tarnwick-embedded", text: out.replace(/\r?\n$/, "") };
    },
  };
}
const { hardline, join } = prettier.doc.builders;
const routing = {
  parsers: {
    // The Svelte plugin names this parser for scripts without a language, and for some in TypeScript.
    "babel-ts": routedParser((t) =>
      formatWithWasm("typescript", embedded.typescript ? "file.ts" : "file.js", t, embedded.script, false)),
    typescript: routedParser((t) => formatWithWasm("typescript", "file.ts", t, embedded.script, false)),
    css: routedParser((t) => prettier.format(t, cssOptions(embedded.style, "css"))),
    scss: routedParser((t) => prettier.format(t, cssOptions(embedded.style, "scss"))),
    less: routedParser((t) => prettier.format(t, cssOptions(embedded.style, "less"))),
    json: routedParser(async (t) => t),
  },
  printers: {
    "tarnwick-embedded": { print: (path) => join(hardline, path.node.text.split(/\r?\n/)) },
  },
};

async function formatSvelte(text, request) {
  embedded = {
    script: { ...request.script, newLineKind: "lf" },
    style: request.style,
    typescript: /<script\b[^>]*\blang\s*=\s*["']?(ts|typescript)\b/i.test(text),
    errors: [],
  };
  try {
    const c = request.config;
    const out = await prettier.format(text, {
      parser: "svelte",
      plugins: [babel, estree, svelte, routing],
      useTabs: c.useTabs,
      tabWidth: c.indentWidth,
      printWidth: c.printWidth,
    });
    if (embedded.errors.length > 0) throw new Error(embedded.errors.join("\n"));
    return out;
  } finally {
    embedded = null;
  }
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
      return prettier.format(text, {
        parser: request.syntax || "css",
        plugins: prettierPlugins,
        useTabs: c.useTabs,
        tabWidth: c.indentWidth,
        printWidth: c.printWidth,
        endOfLine: c.endOfLine,
      });
    case "html":
      // Script and style contents keep their text; the layout only places them.
      return prettier.format(text, {
        parser: "html",
        plugins: [html, postcss, babel, estree],
        embeddedLanguageFormatting: "off",
        useTabs: c.useTabs,
        tabWidth: c.indentWidth,
        printWidth: c.printWidth,
      });
    case "svelte":
      return formatSvelte(text, request);
    case "yaml":
      return prettier.format(text, {
        parser: "yaml",
        plugins: prettierPlugins,
        tabWidth: c.indentWidth,
        printWidth: c.printWidth,
        endOfLine: c.endOfLine,
      });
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
