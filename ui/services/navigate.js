// Opening a view. Views ask for another view through activateView; the shell, which knows every
// view and its loading hook, puts its own opening in place when it loads.
export const viewOpener = { open: null };

export function activateView(view) {
  if (viewOpener.open) viewOpener.open(view);
}
