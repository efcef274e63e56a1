// Tolvaris — the page's script: the one module the page's head loads. It loads the others, and
// start-up runs once the document is parsed.
//   services/  back-end calls, preferences, toast, formats, the helpers every view uses (elements,
//              busy buttons, latest answers), the wording, scan progress, disk access, the shared
//              state, and the helpers more than one view uses
//   views/     one module per view: its state, loading hook and actions; views import services
//              and never each other, except the two orchestrators (Smart Scan and Smart Care)
//   shell/     navigation and the window's chrome, motion, onboarding, background watchers and
//              start-up; the shell knows every view
// Values from the back end or the file system reach the page as text (textContent) or through
// escapeHtml; no selector is ever built from such a value.
import './shell/startup.js';
