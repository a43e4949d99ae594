// The reader page's composition root: builds the parts, wires them to each other, publishes the
// functions the app calls and starts reading the served folder.
import { h, $ } from './dom.js';
import { onOnlineChange, isOnline } from './api.js';
import { inApp, postToApp, messages, publish } from './bridge.js';
import { apply as applyPrefs, currentTheme, onPrefs } from './prefs.js';
import { state, shownDoc, anyDirty } from './state.js';
import { createTree } from './tree.js';
import { pathFromHash } from './router.js';
import { createTabStrip } from './tabs.js';
import { createFindBar } from './find.js';
import { createSearch } from './search.js';
import { createHome } from './home.js';
import { createToc } from './toc.js';
import { createSettings } from './settings.js';
import { loadFonts } from './fonts.js';
import { bindKeys } from './keys.js';
import { showShortcuts } from './shortcuts.js';
import { syncCodeTheme } from './lazy.js';
import { redrawDiagrams } from './render/enrich.js';
import { createLayout } from './layout.js';
import { createDocuments } from './documents.js';
import { createListing } from './listing.js';
import { createCommands } from './commands.js';
import { bindNavigation } from './navigation.js';
import { useRoot } from './local-store.js';

const tree = createTree({ onOpen: (p, o) => docs.open(p, o) });
const toc = createToc({ onJump: (el) => el.scrollIntoView({ block: 'start' }) });
const search = createSearch({ onOpenHit: (p, line, q) => docs.openHit(p, line, q) });
const home = createHome({ onOpen: (p, o) => docs.open(p, o) });
const settings = createSettings();
const strip = createTabStrip({ onPick: (t) => docs.activate(t), onClose: (t) => docs.closeTab(t) });
const finder = createFindBar({ target: () => shownDoc()?.findTarget() ?? null });
const layout = createLayout(
  { tree, toc, search, home, settings, strip, finder },
  {
    home: () => commands.files(),
    edit: () => commands.edit(),
    find: () => commands.find(),
    newFile: () => commands.newFile(),
    help: () => showShortcuts(inApp),
  },
);
const docs = createDocuments({ layout, finder, home });
const listing = createListing({ layout, tree, home });
const commands = createCommands({ layout, docs, listing, finder, search, settings, home });

layout.mount();
document.body.classList.toggle('in-app', inApp);
layout.showPane('files');

publish(commands, { onVersion: (v) => settings.setVersion(v) });

bindKeys(commands, {
  onEscape() {
    if (!settings.el.hidden) {
      settings.close();
      return true;
    }
    if (finder.isOpen()) {
      finder.close();
      return true;
    }
    return false;
  },
});

// The app asks before its window closes; a browser tab asks here.
if (!inApp) {
  addEventListener('beforeunload', (e) => {
    if (anyDirty()) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
}

// Drafts of unsaved edits and reading positions are kept at once when the page goes away or
// out of sight.
const keepState = () => state.tabs.forEach((t) => t.keepState());
addEventListener('pagehide', keepState);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') keepState();
});

bindNavigation({ views: layout.views, docs });

layout.views.addEventListener(
  'scroll',
  () => {
    if (state.pane === 'toc') toc.follow();
  },
  { capture: true, passive: true },
);

// The app learns the theme shown whenever it changes, also when it follows the system.
let toldTheme = '';
function tellTheme() {
  const t = currentTheme();
  if (t === toldTheme) return;
  toldTheme = t;
  postToApp(messages.theme, { theme: t });
}

onPrefs(() => {
  syncCodeTheme(currentTheme());
  redrawDiagrams();
  if (toldTheme) tellTheme();
});

onOnlineChange((on) => {
  layout.offline.hidden = on;
  if (on && !state.listing) start();
  else if (on) docs.retryFailed();
});

async function start() {
  applyPrefs();
  // A document named by the address loads while the listing is on the way; "#/p/" alone names
  // the home view.
  const named = pathFromHash();
  if (named) docs.open(named, { push: false });
  let l;
  try {
    l = await listing.load();
  } catch (e) {
    layout.offline.hidden = isOnline();
    layout.views.prepend(
      h(
        'div',
        { class: 'doc-error boot-error' },
        h('h2', { text: '打不开这个文件夹' }),
        h('p', { text: e.message }),
      ),
    );
    return;
  }
  $('.boot-error') && $('.boot-error').remove();
  useRoot(l.rootAbs || l.root || '');
  loadFonts().catch(() => {});
  tellTheme();
  const resume = await docs.restoreTabs(l.flat || [], l.initial || '');
  // A document the reader opened while the listing was on the way stays in front.
  if (!named && !state.active && !state.homeShown) {
    const first = named === null ? resume : '';
    if (first) docs.open(first, { push: false });
    else docs.showHome(true);
  }
  listing.watch();
}

start();
