import { describe, expect, it } from 'vitest';
import { createSaveQueue, enqueueSave, type SaveRequest } from './save-queue';

const save: SaveRequest = { kind: 'save' };
const saveAs: SaveRequest = { kind: 'save-as' };
const enc = (targetEncoding: 'utf-8' | 'windows-1252' | 'utf-16le'): SaveRequest => ({ kind: 'save-with-encoding', targetEncoding });

describe('enqueueSave', () => {
  it.each([
    ['a save behind a save is dropped', [save], save, [save]],
    ['an encoding behind an encoding replaces it', [save, enc('utf-8')], enc('windows-1252'), [save, enc('windows-1252')]],
    ['a save behind an encoding is appended', [enc('utf-8')], save, [enc('utf-8'), save]],
    ['an encoding behind a save is appended', [save], enc('utf-8'), [save, enc('utf-8')]],
    ['save-as is never merged', [saveAs], saveAs, [saveAs, saveAs]],
    ['only the last entry counts', [save, saveAs], save, [save, saveAs, save]],
    ['an empty queue takes anything', [], save, [save]],
  ] as [string, SaveRequest[], SaveRequest, SaveRequest[]][])('%s', (_name, queue, request, expected) => {
    expect(enqueueSave(queue, request)).toEqual(expected);
  });
});

function deferred() {
  let resolve!: (ok: boolean) => void;
  const promise = new Promise<boolean>((r) => (resolve = r));
  return { promise, resolve };
}

describe('save runs', () => {
  it('three quick saves of a dirty file write once: the queued save finds nothing unsaved', async () => {
    let unsaved = true;
    const performed: SaveRequest[] = [];
    const first = deferred();
    const flags: boolean[] = [];
    const queue = createSaveQueue({
      perform: (request) => {
        performed.push(request);
        if (performed.length === 1) return first.promise.then((ok) => ((unsaved = false), ok));
        return Promise.resolve(true);
      },
      hasUnsavedChanges: () => unsaved,
      setInProgress: (running) => flags.push(running),
    });
    const answers = [queue.request(save), queue.request(save), queue.request(save)];
    first.resolve(true);
    expect(await Promise.all(answers)).toEqual([true, true, true]);
    expect(performed).toEqual([save]);
    expect(flags).toEqual([true, false]);
    expect(queue.busy).toBe(false);
  });

  it('answers every waiting caller with the result of the last request performed', async () => {
    const first = deferred();
    const performed: SaveRequest[] = [];
    const queue = createSaveQueue({
      perform: (request) => {
        performed.push(request);
        if (request.kind === 'save') return first.promise;
        return Promise.resolve(request.kind === 'save-as' ? true : false);
      },
      hasUnsavedChanges: () => true,
      setInProgress: () => {},
    });
    const answers = [queue.request(save), queue.request(enc('utf-8')), queue.request(enc('windows-1252')), queue.request(saveAs)];
    first.resolve(false);
    expect(await Promise.all(answers)).toEqual([true, true, true, true]);
    expect(performed).toEqual([save, enc('windows-1252'), saveAs]);
  });

  it('a failing request clears the flag and the queue; the next request starts a new run', async () => {
    const flags: boolean[] = [];
    let calls = 0;
    const queue = createSaveQueue({
      perform: async () => {
        calls++;
        if (calls === 1) throw new Error('disk full');
        return true;
      },
      hasUnsavedChanges: () => true,
      setInProgress: (running) => flags.push(running),
    });
    const failing = queue.request(save);
    const queued = queue.request(saveAs);
    await expect(failing).rejects.toThrow('disk full');
    await expect(queued).rejects.toThrow('disk full');
    expect(calls).toBe(1);
    expect(await queue.request(save)).toBe(true);
    expect(flags).toEqual([true, false, true, false]);
  });
});
