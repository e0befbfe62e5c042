// Which editor language support a language id selects. Every id of the page's language list has a row;
// ids without a parser get plain text.
import type { Extension } from '@codemirror/state';
import { StreamLanguage, type StreamParser } from '@codemirror/language';
import { json } from '@codemirror/lang-json';
import { javascript } from '@codemirror/lang-javascript';
import { python } from '@codemirror/lang-python';
import { html } from '@codemirror/lang-html';
import { css } from '@codemirror/lang-css';
import { yaml } from '@codemirror/lang-yaml';
import { java } from '@codemirror/lang-java';
import { go } from '@codemirror/lang-go';
import { xml } from '@codemirror/lang-xml';
import { vue } from '@codemirror/lang-vue';
import { rust } from '@codemirror/lang-rust';
import { php } from '@codemirror/lang-php';
import { jinja } from '@codemirror/lang-jinja';
import { angular } from '@codemirror/lang-angular';
import { cpp } from '@codemirror/lang-cpp';
import { sql, StandardSQL } from '@codemirror/lang-sql';
import { sass } from '@codemirror/lang-sass';
import { markdownSupport } from './markdown-parse';
import { clojure } from '@nextjournal/lang-clojure';
import { svelte } from '@replit/codemirror-lang-svelte';
import { shell } from '@codemirror/legacy-modes/mode/shell';
import { dockerFile } from '@codemirror/legacy-modes/mode/dockerfile';
import { nginx } from '@codemirror/legacy-modes/mode/nginx';
import { perl } from '@codemirror/legacy-modes/mode/perl';
import { powerShell } from '@codemirror/legacy-modes/mode/powershell';
import { ruby } from '@codemirror/legacy-modes/mode/ruby';
import { swift } from '@codemirror/legacy-modes/mode/swift';
import { toml } from '@codemirror/legacy-modes/mode/toml';
import { kotlin, objectiveC, objectiveCpp, csharp, scala, dart } from '@codemirror/legacy-modes/mode/clike';
import { editorExtensionsFor } from './features';

const streamModes: Record<string, StreamParser<unknown>> = {
  shell,
  cmd: shell,
  dockerfile: dockerFile,
  nginx,
  perl,
  powershell: powerShell,
  ruby,
  swift,
  toml,
  kotlin,
  objectivec: objectiveC,
  objectivecpp: objectiveCpp,
  csharp,
  scala,
  dart,
};

const parsers: Record<string, () => Extension> = {
  json,
  jsonl: json,
  javascript: () => javascript({ jsx: true }),
  typescript: () => javascript({ jsx: true, typescript: true }),
  python,
  html,
  css,
  yaml,
  java,
  go,
  xml,
  vue,
  rust,
  clojure,
  php,
  jinja,
  angular,
  c: cpp,
  cpp,
  svelte,
  sql: () => sql({ dialect: StandardSQL }),
  sass: () => sass({ indented: true }),
  scss: () => sass(),
  markdown: () => markdownSupport(),
};

// Stream languages are defined once per mode, so reconfiguring keeps the same language object.
const streamLanguages = new Map<StreamParser<unknown>, Extension>();

function parserFor(language: string): Extension {
  const parser = parsers[language];
  if (parser) return parser();
  const mode = streamModes[language];
  if (!mode) return [];
  let support = streamLanguages.get(mode);
  if (!support) streamLanguages.set(mode, (support = StreamLanguage.define(mode)));
  return support;
}

/** The parser and, after it, the extensions that features registered for the language: the language
 *  compartment holds both, so a change of language replaces the old language's extras too. */
export function languageSupportFor(language: string): Extension {
  const support = parserFor(language);
  const extras = editorExtensionsFor(language);
  return extras.length ? [support, ...extras] : support;
}
