// The palette's entries: the core's table of transformations (ids in dispatch order, whole-document flag,
// output language; read from src/transform/catalogue.cc when the page is built) with the page's own titles,
// descriptions and keywords.
import { coreTransformations } from 'virtual:transformations';
import { languageIcon, type LanguageIcon } from '$lib/languages/icons';

export interface TransformationEntry {
  id: string;
  title: string;
  description: string;
  category: string;
  keywords: string[];
  /** The kinds of text (language ids) the entry is suggested for. */
  fileTypes: string[];
  /** A non-empty selection is transformed instead of the whole document. */
  supportsSelection: boolean;
  /** The language the document switches to after a whole-document run. */
  outputLanguage?: string;
  /** The result is inserted at the selection; no input text is sent. */
  applyMode?: 'insert';
  icon?: LanguageIcon;
}

type Extra = Partial<Pick<TransformationEntry, 'fileTypes' | 'applyMode'>>;
type Described = Omit<TransformationEntry, 'supportsSelection' | 'outputLanguage'>;

function entry(
  category: string,
  id: string,
  title: string,
  description: string,
  keywords: string[],
  extra: Extra = {},
): Described {
  return {
    id,
    title,
    description,
    category,
    keywords,
    fileTypes: extra.fileTypes ?? ['text'],
    ...(extra.applyMode ? { applyMode: extra.applyMode } : {}),
  };
}

const json: Extra = { fileTypes: ['json'] };
const formatter = (language: string, title: string, description: string, keywords: string[]) =>
  entry(title.replace('Format ', ''), `${language}.format`, title, description, [...keywords, 'format'], { fileTypes: [language] });

const described: readonly Described[] = [
  entry('JSON', 'json.format', 'Format JSON', 'Pretty-print JSON with consistent indentation while preserving comments and trailing commas.', ['json', 'format', 'pretty', 'indent'], json),
  entry('JSON', 'json.minify', 'Minify JSON', 'Remove all insignificant whitespace and comments from JSON.', ['json', 'minify', 'compact', 'compress'], json),
  entry('JSON', 'json.validate', 'Validate JSON', 'Check whether the text is valid JSON and report the first error.', ['json', 'validate', 'check', 'lint'], json),
  entry('JSON', 'json.lines-to-array', 'JSON Lines to JSON Array', 'Collect one JSON value per line into a single JSON array.', ['jsonl', 'ndjson', 'lines', 'array'], { fileTypes: ['jsonl', 'json', 'text'] }),
  entry('JSON', 'json.array-to-lines', 'JSON Array to JSON Lines', 'Write each element of a JSON array on a line of its own.', ['jsonl', 'ndjson', 'lines', 'array'], json),
  entry('JSON', 'json.sort-keys', 'Sort JSON Keys', 'Recursively sort strict-JSON object keys while preserving array order.', ['json', 'sort', 'keys', 'order'], json),
  entry('Convert', 'json.to-typescript', 'JSON to TypeScript', 'Generate TypeScript type declarations that describe a JSON value.', ['json', 'typescript', 'types', 'interface'], json),
  formatter('sql', 'Format SQL', 'Lay out SQL statements with consistent keywords, indentation and line breaks.', ['sql', 'query', 'pretty']),
  formatter('javascript', 'Format JavaScript', 'Reformat JavaScript with consistent indentation, quotes and line breaks.', ['javascript', 'js', 'pretty']),
  formatter('typescript', 'Format TypeScript', 'Reformat TypeScript with consistent indentation, quotes and line breaks.', ['typescript', 'ts', 'pretty']),
  formatter('css', 'Format CSS', 'Reformat CSS, SCSS and Less style sheets with consistent indentation.', ['css', 'scss', 'less', 'style']),
  formatter('html', 'Format HTML', 'Reformat HTML markup together with its embedded styles and scripts.', ['html', 'markup', 'pretty']),
  formatter('svelte', 'Format Svelte', 'Reformat a Svelte component with its markup, script and style blocks.', ['svelte', 'component', 'pretty']),
  formatter('yaml', 'Format YAML', 'Reformat YAML with consistent indentation and spacing.', ['yaml', 'yml', 'pretty']),
  formatter('markdown', 'Format Markdown', 'Reformat Markdown with consistent lists, headings and code blocks.', ['markdown', 'md', 'pretty']),
  formatter('toml', 'Format TOML', 'Reformat TOML tables and values with consistent spacing.', ['toml', 'config', 'pretty']),
  entry('XML', 'xml.format', 'Format XML', 'Indent XML elements one level per nesting depth.', ['xml', 'format', 'pretty', 'indent'], { fileTypes: ['xml'] }),
  entry('XML', 'xml.minify', 'Minify XML', 'Remove the whitespace between XML elements.', ['xml', 'minify', 'compact'], { fileTypes: ['xml'] }),
  entry('XML', 'xml.validate', 'Validate XML', 'Check XML well-formedness without resolving DTDs, schemas, or external entities.', ['xml', 'validate', 'check', 'well-formed'], { fileTypes: ['xml'] }),
  entry('Case Conversion', 'json.keys-camel-case', 'Keys to camelCase', 'Rename every JSON object key to camelCase.', ['json', 'keys', 'camel', 'case'], json),
  entry('Case Conversion', 'json.keys-snake-case', 'Keys to snake_case', 'Rename every JSON object key to snake_case.', ['json', 'keys', 'snake', 'case'], json),
  entry('Case Conversion', 'json.keys-kebab-case', 'Keys to kebab-case', 'Rename every JSON object key to kebab-case.', ['json', 'keys', 'kebab', 'case'], json),
  entry('Case Conversion', 'json.keys-title-case', 'Keys to Title Case', 'Rename every JSON object key to Title Case.', ['json', 'keys', 'title', 'case'], json),
  entry('Case Conversion', 'json.keys-sponge-case', 'Keys to sPoNgE cAsE', 'Rename every JSON object key to alternating sponge case.', ['json', 'keys', 'sponge', 'case'], json),
  entry('Plain Text', 'text.trim-trailing-whitespace', 'Trim Trailing Whitespace', 'Remove the whitespace at the end of every line.', ['trim', 'trailing', 'whitespace', 'spaces']),
  entry('Plain Text', 'text.collapse-blank-lines', 'Collapse Blank Lines', 'Replace each run of blank lines with a single blank line.', ['blank', 'empty', 'lines', 'collapse']),
  entry('Convert', 'csv.to-json', 'CSV to JSON', 'Turn CSV rows into a JSON array of objects keyed by the header.', ['csv', 'json', 'convert', 'table'], { fileTypes: ['csv'] }),
  entry('Convert', 'json.to-csv', 'JSON to CSV', 'Turn a JSON array of objects into CSV rows with a header.', ['json', 'csv', 'convert', 'table'], json),
  entry('Convert', 'json.to-yaml', 'JSON to YAML', 'Convert a JSON document into YAML.', ['json', 'yaml', 'convert'], json),
  entry('Convert', 'yaml.to-json', 'YAML to JSON', 'Convert a YAML document into pretty-printed JSON.', ['yaml', 'json', 'convert'], { fileTypes: ['yaml'] }),
  entry('Plain Text', 'text.trim', 'Trim Whitespace', 'Remove the whitespace at the start and the end of the text.', ['trim', 'whitespace', 'strip']),
  entry('Plain Text', 'text.uppercase', 'Uppercase', 'Convert every letter to upper case.', ['upper', 'uppercase', 'capital', 'case']),
  entry('Plain Text', 'text.lowercase', 'Lowercase', 'Convert every letter to lower case.', ['lower', 'lowercase', 'small', 'case']),
  entry('Plain Text', 'text.reverse-lines', 'Reverse Lines', 'Reverse the order of the lines of the document.', ['reverse', 'lines', 'order', 'flip']),
  entry('Plain Text', 'text.reverse-string', 'Reverse String', 'Reverse the text character by character.', ['reverse', 'string', 'characters', 'backwards']),
  entry('Plain Text', 'text.markdown-quote', 'Add Markdown Quote', 'Prefix every line with a Markdown quote marker.', ['markdown', 'quote', 'blockquote'], { fileTypes: ['text', 'markdown'] }),
  entry('Plain Text', 'text.rot13', 'ROT13', 'Rotate every Latin letter by thirteen places.', ['rot13', 'cipher', 'rotate', 'obfuscate']),
  entry('Plain Text', 'text.add-slashes', 'Add Slashes', 'Escape quotes, backslashes and control characters with backslashes.', ['escape', 'slashes', 'backslash', 'quotes']),
  entry('Plain Text', 'text.remove-slashes', 'Remove Slashes', 'Undo backslash escapes in the text.', ['unescape', 'slashes', 'backslash', 'quotes']),
  entry('Plain Text', 'text.sort-lines', 'Sort Lines', 'Sort the lines of the document alphabetically.', ['sort', 'lines', 'order', 'alphabetical']),
  entry('Plain Text', 'text.remove-duplicate-lines', 'Remove Duplicate Lines', 'Keep the first occurrence of every line and drop the later copies.', ['duplicate', 'unique', 'dedupe', 'lines']),
  entry('Plain Text', 'text.collapse-lines', 'Collapse Lines', 'Join all lines of the document into a single line.', ['join', 'collapse', 'lines', 'single']),
  entry('Case Conversion', 'text.camel-case', 'camelCase', 'Convert identifiers in the text to camelCase.', ['camel', 'case', 'identifier']),
  entry('Case Conversion', 'text.snake-case', 'snake_case', 'Convert identifiers in the text to snake_case.', ['snake', 'case', 'identifier', 'underscore']),
  entry('Case Conversion', 'text.kebab-case', 'kebab-case', 'Convert identifiers in the text to kebab-case.', ['kebab', 'case', 'identifier', 'dash']),
  entry('Case Conversion', 'text.title-case', 'Title Case', 'Capitalise the first letter of every word.', ['title', 'case', 'capitalise', 'words']),
  entry('Case Conversion', 'text.sponge-case', 'sPoNgE cAsE', 'Alternate lower and upper case letter by letter.', ['sponge', 'case', 'mocking', 'alternate']),
  entry('URL', 'url.encode', 'URL Encode', 'Percent-encode the text for use in a URL component.', ['url', 'encode', 'percent', 'escape']),
  entry('URL', 'url.decode', 'URL Decode', 'Decode percent-encoded text.', ['url', 'decode', 'percent', 'unescape']),
  entry('URL', 'url.query-to-json', 'Query String to JSON', 'Turn a URL query string into a JSON object of its parameters.', ['url', 'query', 'json', 'parameters']),
  entry('URL', 'url.json-to-query', 'JSON to Query String', 'Turn a JSON object into a URL query string.', ['url', 'query', 'json', 'parameters'], json),
  entry('Security', 'security.url-defang', 'URL Defang', 'Make links unclickable for sharing by rewriting http, :// and dots.', ['url', 'defang', 'ioc', 'security']),
  entry('Security', 'security.url-refang', 'URL Refang', 'Restore defanged links to working URLs.', ['url', 'refang', 'ioc', 'security']),
  entry('Encoding', 'encoding.base64-encode', 'Base64 Encode', 'Encode the UTF-8 bytes of the text as Base64.', ['base64', 'encode', 'b64']),
  entry('Encoding', 'encoding.base64-decode', 'Base64 Decode', 'Decode Base64 into UTF-8 text.', ['base64', 'decode', 'b64']),
  entry('Encoding', 'encoding.base64url-encode', 'Base64URL Encode', 'Encode the UTF-8 bytes of the text as URL-safe Base64.', ['base64url', 'encode', 'url', 'safe']),
  entry('Encoding', 'encoding.base64url-decode', 'Base64URL Decode', 'Decode URL-safe Base64 into UTF-8 text.', ['base64url', 'decode', 'url', 'safe']),
  entry('Encoding', 'encoding.html-encode', 'HTML Entity Encode', 'Escape the characters that HTML treats as markup.', ['html', 'entity', 'encode', 'escape'], { fileTypes: ['text', 'html', 'xml'] }),
  entry('Encoding', 'encoding.html-decode', 'HTML Entity Decode', 'Turn HTML entities back into the characters they stand for.', ['html', 'entity', 'decode', 'unescape'], { fileTypes: ['text', 'html', 'xml'] }),
  entry('Encoding', 'encoding.gzip-to-base64', 'GZip Text to Base64', 'Compress the text with gzip and encode the result as Base64.', ['gzip', 'compress', 'base64']),
  entry('Encoding', 'encoding.gzip-from-base64', 'Base64 GZip to Text', 'Decode Base64 and decompress the gzip data inside into text.', ['gzip', 'decompress', 'base64', 'inflate']),
  entry('Encoding', 'encoding.jwt-decode', 'Decode JWT (Unverified)', 'Show the header and payload of a JSON Web Token without checking its signature.', ['jwt', 'token', 'decode', 'json']),
  entry('Hash', 'hash.sha-256', 'SHA-256 Hash', 'Compute the SHA-256 digest of the text as hexadecimal.', ['sha256', 'hash', 'digest', 'sha']),
  entry('Hash', 'hash.sha-512', 'SHA-512 Hash', 'Compute the SHA-512 digest of the text as hexadecimal.', ['sha512', 'hash', 'digest', 'sha']),
  entry('Hash', 'checksum.crc32', 'CRC32 Checksum', 'Compute the CRC32 checksum of the text as hexadecimal.', ['crc32', 'checksum', 'crc']),
  entry('Hash', 'hash.sha-1', 'SHA-1 Hash (Legacy)', 'Compute the SHA-1 digest of the text; not for security use.', ['sha1', 'hash', 'digest', 'legacy']),
  entry('Hash', 'hash.md5', 'MD5 Hash (Legacy)', 'Compute the MD5 digest of the text; not for security use.', ['md5', 'hash', 'digest', 'legacy']),
  entry('Time', 'time.unix-seconds-to-rfc3339', 'Unix Seconds to RFC 3339 UTC', 'Turn Unix timestamps in seconds into RFC 3339 dates in UTC.', ['unix', 'epoch', 'timestamp', 'date']),
  entry('Time', 'time.unix-milliseconds-to-rfc3339', 'Unix Milliseconds to RFC 3339 UTC', 'Turn Unix timestamps in milliseconds into RFC 3339 dates in UTC.', ['unix', 'epoch', 'milliseconds', 'date']),
  entry('Time', 'time.rfc3339-to-unix-seconds', 'RFC 3339 to Unix Seconds', 'Turn RFC 3339 dates into Unix timestamps in seconds.', ['rfc3339', 'iso', 'date', 'unix']),
  entry('Time', 'time.rfc3339-to-unix-milliseconds', 'RFC 3339 to Unix Milliseconds', 'Turn RFC 3339 dates into Unix timestamps in milliseconds.', ['rfc3339', 'iso', 'date', 'milliseconds']),
  entry('Generate', 'generate.uuid-v4', 'Insert UUID v4', 'Insert a new random UUID at the cursor.', ['uuid', 'guid', 'random', 'v4'], { applyMode: 'insert' }),
  entry('Generate', 'generate.uuid-v7', 'Insert UUID v7', 'Insert a new time-ordered UUID at the cursor.', ['uuid', 'guid', 'time', 'v7'], { applyMode: 'insert' }),
  entry('Convert', 'convert.ascii-to-hex', 'ASCII to Hex', 'Write the bytes of the text as hexadecimal pairs.', ['ascii', 'hex', 'bytes', 'encode']),
  entry('Convert', 'convert.hex-to-ascii', 'Hex to ASCII', 'Turn hexadecimal pairs back into text.', ['hex', 'ascii', 'bytes', 'decode']),
  entry('Convert', 'convert.decimal-to-binary', 'Decimal to Binary', 'Convert the decimal number on each line to binary.', ['decimal', 'binary', 'number', 'base']),
  entry('Convert', 'convert.binary-to-decimal', 'Binary to Decimal', 'Convert the binary number on each line to decimal.', ['binary', 'decimal', 'number', 'base']),
  entry('Convert', 'convert.decimal-to-hex', 'Decimal to Hex', 'Convert the decimal number on each line to hexadecimal.', ['decimal', 'hex', 'hexadecimal', 'number']),
  entry('Convert', 'convert.hex-to-decimal', 'Hex to Decimal', 'Convert the hexadecimal number on each line to decimal.', ['hex', 'hexadecimal', 'decimal', 'number']),
  entry('Stats', 'stats.count-characters', 'Count Characters', 'Count the characters in the document or selection.', ['count', 'characters', 'length', 'stats']),
  entry('Stats', 'stats.count-lines', 'Count Lines', 'Count the lines in the document or selection.', ['count', 'lines', 'stats']),
  entry('Stats', 'stats.count-words', 'Count Words', 'Count the number of whitespace-delimited words in the document or selection.', ['count', 'words', 'stats']),
];

const texts = new Map(described.map((d) => [d.id, d]));
const coreIds = new Set(coreTransformations.map((t) => t.id));
const untitled = coreTransformations.filter((t) => !texts.has(t.id)).map((t) => t.id);
const unknown = described.filter((d) => !coreIds.has(d.id)).map((d) => d.id);
if (untitled.length || unknown.length) {
  throw new Error(`transformations without a title: [${untitled}]; titles of no transformation: [${unknown}]`);
}

/** Every transformation of the core, in its dispatch order. */
export const transformationCatalogue: readonly TransformationEntry[] = coreTransformations.map((t) => ({
  ...texts.get(t.id)!,
  supportsSelection: !t.wholeDocument,
  ...(t.outputLanguage ? { outputLanguage: t.outputLanguage } : {}),
}));

/** The ids the palette offers: every entry, as each comes from the core's table with its body. */
export const OFFERED_TRANSFORMATION_IDS: readonly string[] = transformationCatalogue.map((e) => e.id);

export function findTransformation(id: string): TransformationEntry | undefined {
  return transformationCatalogue.find((e) => e.id === id);
}

/** The entries the palette lists, in catalogue order. */
export function offeredTransformations(offered: readonly string[] = OFFERED_TRANSFORMATION_IDS): TransformationEntry[] {
  const ids = new Set(offered);
  return transformationCatalogue.filter((e) => ids.has(e.id));
}

/** The entry's own icon, else its first file type's language icon, else the plain-text one. */
export function transformationIcon(entry: TransformationEntry): LanguageIcon | undefined {
  return entry.icon ?? languageIcon(entry.fileTypes[0]) ?? languageIcon('text');
}

/** The language that selects the "Suggested" group: an answer no entry lists counts as plain text. */
export function suggestionLanguage(detected: string | null | undefined): string {
  if (detected && transformationCatalogue.some((e) => e.fileTypes.includes(detected))) return detected;
  return 'text';
}

/** "Suggested" (entries for the context type) and "All Transformations" (the rest), both in catalogue order. */
export function groupTransformations(entries: readonly TransformationEntry[], contextType: string) {
  const suggested = entries.filter((e) => e.fileTypes.includes(contextType));
  const rest = entries.filter((e) => !e.fileTypes.includes(contextType));
  return { suggested, rest };
}
