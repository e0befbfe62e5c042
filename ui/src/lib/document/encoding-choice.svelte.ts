// A read that needs the user to confirm an encoding (text without a byte-order mark that looks like UTF-16,
// or a legacy single-byte text) waits on one question at a time; a newer read declines the older question.
import type { Encoding } from '$lib/stores/settings.svelte';

export interface EncodingChoice {
  encoding: Encoding;
  reason: 'bomlessUtf16' | 'legacySingleByte';
  resolve: (accept: boolean) => void;
}

/** True when the encoding-choice failure of a read asks the user which encoding to use. */
export function encodingChoiceOf(
  failure: unknown,
): { suggestedEncoding: Encoding; reason: EncodingChoice['reason'] } | undefined {
  const f = failure as { kind?: unknown; suggestedEncoding?: unknown; reason?: unknown } | null;
  if (!f || typeof f !== 'object' || f.kind !== 'encodingChoiceRequired') return undefined;
  if (f.reason !== 'bomlessUtf16' && f.reason !== 'legacySingleByte') return undefined;
  return { suggestedEncoding: f.suggestedEncoding as Encoding, reason: f.reason };
}

export class EncodingChoices {
  current = $state.raw<EncodingChoice | undefined>(undefined);

  decline(): void {
    const pending = this.current;
    this.current = undefined;
    pending?.resolve(false);
  }

  ask(encoding: Encoding, reason: EncodingChoice['reason']): Promise<boolean> {
    this.decline();
    return new Promise((resolve) => {
      const choice: EncodingChoice = {
        encoding,
        reason,
        resolve: (accept) => {
          if (this.current === choice) this.current = undefined;
          resolve(accept);
        },
      };
      this.current = choice;
    });
  }
}
