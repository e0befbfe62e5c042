// The page's one notification function. Text messages get an id ("t-1", "t-2", ... unless given one) and the
// page's own body; showing an id that is still visible replaces that toast in place.
import { toast as sonner, type ExternalToast } from 'svelte-sonner';
import ToastBody from './components/ToastBody.svelte';

type Message = Parameters<typeof sonner>[0];
type Show = (message: Message, options?: ExternalToast) => string | number;

let counter = 0;

function withBody(show: Show): Show {
  return (message, options = {}) => {
    if (typeof message !== 'string') return show(message, options);
    const id = options.id ?? `t-${++counter}`;
    return show(ToastBody, { ...options, id, componentProps: { message, id } });
  };
}

export const toast = Object.assign(withBody(sonner), {
  message: withBody(sonner.message),
  success: withBody(sonner.success),
  info: withBody(sonner.info),
  warning: withBody(sonner.warning),
  error: withBody(sonner.error),
  loading: sonner.loading,
  promise: sonner.promise,
  custom: sonner.custom,
  dismiss: sonner.dismiss,
  getActiveToasts: sonner.getActiveToasts,
});
