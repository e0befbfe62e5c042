// Detection of the language from the content while the language choice is "auto": one call a second after
// the text stopped changing. A null answer keeps the language the editor had.
import { detectLanguage } from '$lib/platform/detect';

export const AUTO_DETECT_DELAY_MS = 1000;

export interface LanguageAutoDetectOptions {
  choice: () => string;
  text: () => string;
  onDetected: (language: string) => void;
  detect?: (content: string) => Promise<string | null>;
  delay?: number;
}

export function languageAutoDetect(options: LanguageAutoDetectOptions) {
  const { choice, text, onDetected, detect = (content) => detectLanguage(content, null), delay = AUTO_DETECT_DELAY_MS } =
    options;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let generation = 0;

  function cancel(): void {
    clearTimeout(timer);
    timer = undefined;
    generation++;
  }

  function schedule(): void {
    cancel();
    const mine = generation;
    timer = setTimeout(async () => {
      timer = undefined;
      const content = text();
      if (choice() !== 'auto' || content === '') return;
      try {
        const language = await detect(content);
        // An answer that arrives after a switch or a newer edit belongs to a text that is gone.
        if (mine === generation && language && choice() === 'auto') onDetected(language);
      } catch (e) {
        console.warn('[Editor] Language detection failed', e);
      }
    }, delay);
  }

  return { schedule, cancel };
}
