// The formatters built on the popular JS formatter: CSS and YAML, HTML and Svelte. Loaded by entry.js on
// first use; it exposes globalThis.tarnwickMarkup.format(request, text).
import * as prettier from "prettier/standalone";
import * as postcss from "prettier/plugins/postcss";
import * as yaml from "prettier/plugins/yaml";
import * as html from "prettier/plugins/html";
import * as babel from "prettier/plugins/babel";
import * as estree from "prettier/plugins/estree";
import * as svelte from "prettier-plugin-svelte/browser";

const formatWithWasm = (...args) => globalThis.tarnwickWasmFormat(...args);

function describe(error) {
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

const prettierPlugins = [postcss, yaml];

function cssOptions(c, syntax) {
  return { parser: syntax, plugins: prettierPlugins, useTabs: c.useTabs, tabWidth: c.indentWidth, printWidth: c.printWidth };
}

// The code inside a Svelte component, routed by its language: scripts to the JavaScript and TypeScript
// formatter, styles to the CSS formatter, anything else kept as written. The Svelte plugin asks for these
// parsers by name; a block that fails keeps its text there and its error fails the whole run afterwards.
let embedded = null;

// A block's error positions ("file.js:2:7", "(2:7)") counted from the start of the component instead.
function inDocument(description, block) {
  const at = embedded.document.indexOf(block);
  if (at < 0) return description;
  const before = embedded.document.slice(0, at);
  const lines = before.split("\n").length - 1;
  const column = at - (before.lastIndexOf("\n") + 1);
  return description.replace(/([:(])(\d+):(\d+)/g, (_, lead, line, col) =>
    lead + (Number(line) + lines) + ":" + (Number(line) === 1 ? Number(col) + column : Number(col)));
}
// Types that make a script JavaScript or TypeScript; any other type (JSON, templates, shaders) is data the
// script formatter must not read.
const scriptTypes =
  /^(?:|module|(?:text|application)\/(?:x-)?(?:java|ecma)script|text\/javascript1\.[0-5]|text\/(?:jscript|livescript)|(?:text|application)\/typescript)$/i;
const scriptTag = /<script\b((?:[^>"']|"[^"]*"|'[^']*')*)>([\s\S]*?)<\/script\s*>/gi;
const typeAttribute = /(?:^|\s)type\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/i;
const langAttribute = /(?:^|\s)lang\s*=/i;

// The contents of the component's scripts whose type is not a script language. The Svelte plugin hands
// a top-level one to the script parser all the same.
function dataScripts(document) {
  const kept = new Set();
  for (const [, attributes, content] of document.matchAll(scriptTag)) {
    const type = attributes.match(typeAttribute);
    if (!type || langAttribute.test(attributes)) continue;
    if (!scriptTypes.test((type[1] ?? type[2] ?? type[3]).trim())) kept.add(content);
  }
  return kept;
}

// Thrown for a block to be kept as written: the Svelte plugin then prints the block's own text.
const keepAsWritten = new Error("kept as written");

function routedParser(route) {
  return {
    astFormat: "tarnwick-embedded",
    locStart: () => 0,
    locEnd: (node) => node.text.length,
    async parse(text) {
      let out = text;
      if (embedded.dataScripts.has(text)) throw keepAsWritten;
      try {
        out = await route(text);
      } catch (error) {
        embedded.errors.push(inDocument(describe(error), text));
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
    document: text,
    typescript: /<script\b[^>]*\blang\s*=\s*["']?(ts|typescript)\b/i.test(text),
    dataScripts: dataScripts(text),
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
      endOfLine: c.endOfLine,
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
    case "css":
      return prettier.format(text, { ...cssOptions(c, request.syntax || "css"), endOfLine: c.endOfLine });
    case "yaml":
      return prettier.format(text, {
        parser: "yaml",
        plugins: prettierPlugins,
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
        endOfLine: c.endOfLine,
      });
    case "svelte":
      return formatSvelte(text, request);
    default:
      throw new Error("unknown formatter " + request.formatter);
  }
}

globalThis.tarnwickMarkup = { format };
