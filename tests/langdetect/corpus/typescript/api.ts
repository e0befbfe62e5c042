import type { Note } from './types';

export interface ApiOptions {
  baseUrl: string;
  token?: string;
}

export class NotesApi {
  constructor(private readonly options: ApiOptions) {}

  async list(): Promise<Note[]> {
    const response = await fetch(`${this.options.baseUrl}/notes`, {
      headers: { Authorization: `Bearer ${this.options.token ?? ''}` },
    });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return (await response.json()) as Note[];
  }
}

export type Listener<T> = (value: T) => void;
