// The two detection commands. The core reads at most 50,000 bytes of a text and only needs to know whether
// there was more, so a long text travels as a prefix of 50,001 bytes or a little more, never in full.
import { invokeCommand } from './bridge';

const DETECTION_PREFIX_BYTES = 50_001;

/** The text itself when it has fewer than 50,001 UTF-8 bytes, else its shortest prefix of at least 50,001
 *  bytes that ends on a whole character. */
export function detectionContent(text: string): string {
  if (text.length * 3 < DETECTION_PREFIX_BYTES) return text;
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const low = text.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        bytes += 4;
        i++;
      } else {
        bytes += 3;
      }
    } else bytes += 3;
    if (bytes >= DETECTION_PREFIX_BYTES) return i + 1 >= text.length ? text : text.slice(0, i + 1);
  }
  return text;
}

export function detectLanguage(content: string, filename: string | null = null): Promise<string | null> {
  return invokeCommand<string | null>('detect_language', { content: detectionContent(content), filename });
}

export function detectLanguageByFileName(filename: string): Promise<string | null> {
  return invokeCommand<string | null>('detect_by_filename', { filename });
}
