// The page's shared state and the redraws that shared helpers ask of a view.

// State that more than one module reads or changes; everything else stays in the module that
// owns it.
export const shared = {
  // Smart Scan: a scan or a Smart Care run under way, and each stage's { answer, summary } or
  // { error, summary } of the last scan, by stage id.
  smartScanRunning: false,
  smartRunRunning: false,
  smartScanResults: {},
  // The ScanResult the Protection view's privacy card shows (its own scan's or the Smart Scan's);
  // its clean reads the file lists from here.
  protPrivacyResult: null,
};

// Redraws that a shared helper asks for without knowing the view; each view puts its own here.
export const redraw = {
  statusBar() {}, // the dashboard's status bar, after the freed total grew
  trash() {}, // the Trash view, after the Trash was emptied
};
