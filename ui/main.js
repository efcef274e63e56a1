// Tolvaris — the page's script: the one module the page's head loads. It names every other
// module, so the page asks for them all at once instead of a floor of imports at a time, in the
// order start-up's own imports evaluate them (tests/unit/page_layers_test.cpp holds it there);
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
import './services/dom.js';
import './services/format.js';
import './services/prefs.js';
import './services/toast.js';
import './services/host.js';
import './services/progress.js';
import './services/state.js';
import './services/common.js';
import './services/verdict.js';
import './services/wording.js';
import './services/smart_results.js';
import './services/processes.js';
import './views/focus.js';
import './views/apps.js';
import './views/cleanup.js';
import './services/navigate.js';
import './views/dashboard.js';
import './services/disk_access.js';
import './views/duplicates.js';
import './views/large_files.js';
import './services/list_views.js';
import './views/backups.js';
import './views/mail.js';
import './views/simulators.js';
import './views/pc_care.js';
import './views/startup_items.js';
import './views/performance.js';
import './views/privacy.js';
import './views/protection.js';
import './views/settings.js';
import './services/smart_pane.js';
import './views/smart_care.js';
import './views/smart_scan.js';
import './views/space_map.js';
import './views/tools.js';
import './views/trash.js';
import './views/updates.js';
import './shell/motion.js';
import './views/activity_monitor.js';
import './views/storage.js';
import './shell/navigation.js';
import './shell/onboarding.js';
import './shell/watchers.js';
import './shell/startup.js';
