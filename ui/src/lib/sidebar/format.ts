// How a card shows times and sizes. Names and order of dates follow the system's locale.

const SECOND = 1000;

/** "Just now", "5 min ago", "3h ago", "Yesterday", a weekday, "Mar 5", or "5 Mar 2023"; a future time is "Just now". */
export function formatRelativeTime(time: number | null | undefined, now: number = Date.now(), locale?: string): string {
  if (time === null || time === undefined) return 'Unknown';
  const seconds = Math.floor((now - time) / SECOND);
  if (seconds < 60) return 'Just now';
  if (seconds < 3_600) return `${Math.floor(seconds / 60)} min ago`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3_600)}h ago`;
  if (seconds < 172_800) return 'Yesterday';
  const date = new Date(time);
  if (seconds < 604_800) return date.toLocaleDateString(locale, { weekday: 'short' });
  if (date.getFullYear() === new Date(now).getFullYear()) {
    return date.toLocaleDateString(locale, { month: 'short', day: 'numeric' });
  }
  return date.toLocaleDateString(locale, { day: 'numeric', month: 'short', year: 'numeric' });
}

export function formatAbsoluteTime(time: number | null | undefined, locale?: string): string {
  if (time === null || time === undefined) return '';
  return new Date(time).toLocaleString(locale, {
    weekday: 'long',
    day: 'numeric',
    month: 'long',
    year: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  });
}

const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** "1.5 KB", "11 KB", "512 B"; nothing for an unknown or empty size. */
export function formatFileSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !(bytes > 0)) return '';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const number = value >= 10 || unit === 0 ? String(Math.round(value)) : value.toFixed(1).replace(/\.0$/, '');
  return `${number} ${UNITS[unit]}`;
}
