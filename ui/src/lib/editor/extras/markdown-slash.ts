// Markdown documents: typing "/" offers block and inline snippets.
import type { Extension } from '@codemirror/state';
import {
  autocompletion,
  snippetCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
} from '@codemirror/autocomplete';

export interface SlashCommand {
  label: string;
  snippet: string;
  detail: string;
  /** SVG content on a 24-unit grid: stroke paths, or a short text. */
  icon: { path: string } | { text: string };
}

const heading = (level: number): SlashCommand => ({
  label: `/h${level}`,
  snippet: `${'#'.repeat(level)} \${}`,
  detail: `Heading ${level}`,
  icon: { text: `H${level}` },
});

export const slashCommands: readonly SlashCommand[] = [
  ...[1, 2, 3, 4, 5, 6].map(heading),
  { label: '/bold', snippet: '**${text}**', detail: 'Bold text', icon: { path: 'M7 4h6a4 4 0 0 1 0 8H7zM7 12h7a4 4 0 0 1 0 8H7z' } },
  { label: '/italic', snippet: '*${text}*', detail: 'Italic text', icon: { path: 'M10 4h8M6 20h8M14 4l-4 16' } },
  { label: '/strike', snippet: '~~${text}~~', detail: 'Strikethrough', icon: { path: 'M4 12h16M16 6a4 3 0 0 0-8 1c0 5 9 3 9 8a4 3 0 0 1-9 1' } },
  { label: '/quote', snippet: '> ${}', detail: 'Blockquote', icon: { path: 'M5 5v14M10 8h9M10 12h9M10 16h6' } },
  {
    label: '/code',
    snippet: '```${language}\n${}\n```',
    detail: 'Code block',
    icon: { path: 'M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16' },
  },
  { label: '/ul', snippet: '- ${}', detail: 'Bulleted list', icon: { path: 'M9 6h11M9 12h11M9 18h11M4 6h.01M4 12h.01M4 18h.01' } },
  { label: '/ol', snippet: '1. ${}', detail: 'Numbered list', icon: { path: 'M10 6h10M10 12h10M10 18h10M4 4h1v4M4 14h2l-2 4h2' } },
  { label: '/task', snippet: '- [ ] ${}', detail: 'Task list', icon: { path: 'M3 5h6v6H3zM4 8l2 2 3-4M12 8h9M3 15h6v6H3zM12 18h9' } },
  {
    label: '/link',
    snippet: '[${text}](${url})',
    detail: 'Link',
    icon: { path: 'M10 14a4 4 0 0 0 6 0l3-3a4 4 0 0 0-6-6l-1 1M14 10a4 4 0 0 0-6 0l-3 3a4 4 0 0 0 6 6l1-1' },
  },
  {
    label: '/image',
    snippet: '![${alt}](${url})',
    detail: 'Image',
    icon: { path: 'M3 4h18v16H3zM3 16l5-5 5 5 3-3 5 5M15 8h.01' },
  },
  {
    label: '/table',
    snippet: '| ${Column 1} | ${Column 2} |\n| -------- | -------- |\n| ${Text}     | ${Text}     |',
    detail: 'Table',
    icon: { path: 'M3 4h18v16H3zM3 10h18M3 15h18M12 4v16' },
  },
  { label: '/hr', snippet: '---\n', detail: 'Horizontal rule', icon: { path: 'M3 12h18' } },
];

const SVG_NS = 'http://www.w3.org/2000/svg';

function iconElement(command: SlashCommand): HTMLElement {
  const box = document.createElement('div');
  box.className = 'cm-autocomplete-option-icon';
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('width', '18');
  svg.setAttribute('height', '18');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  if ('path' in command.icon) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', command.icon.path);
    path.setAttribute('fill', 'none');
    path.setAttribute('stroke', 'currentColor');
    path.setAttribute('stroke-width', '2');
    path.setAttribute('stroke-linecap', 'round');
    path.setAttribute('stroke-linejoin', 'round');
    svg.appendChild(path);
  } else {
    const text = document.createElementNS(SVG_NS, 'text');
    text.setAttribute('x', '12');
    text.setAttribute('y', '17');
    text.setAttribute('text-anchor', 'middle');
    text.setAttribute('font-size', '13');
    text.setAttribute('font-weight', '700');
    text.setAttribute('fill', 'currentColor');
    text.textContent = command.icon.text;
    svg.appendChild(text);
  }
  box.appendChild(svg);
  return box;
}

interface SlashCompletion extends Completion {
  command: SlashCommand;
}

const options: SlashCompletion[] = slashCommands.map((command) => ({
  ...snippetCompletion(command.snippet, { label: command.label, detail: command.detail }),
  command,
}));

export function slashCommandSource(context: CompletionContext): CompletionResult | null {
  const typed = context.matchBefore(/\/\w*/);
  if (!typed) return null;
  return { from: typed.from, options, validFor: /^\/\w*$/ };
}

export function markdownSlashCommands(): Extension {
  return autocompletion({
    override: [slashCommandSource],
    icons: false,
    addToOptions: [{ render: (completion) => iconElement((completion as SlashCompletion).command), position: 20 }],
  });
}
