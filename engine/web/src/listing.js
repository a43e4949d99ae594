// The engine's listing of the served folder, and the watch for changes on disk: every two
// seconds the page asks whether the listing or the shown document changed, reloads what did,
// and says so when the shown document vanished or changed under unsaved edits.
import { get } from './api.js';
import { state } from './state.js';

const pollEvery = 2000;

export function createListing({ layout, tree, home }) {
  async function load() {
    const l = await get('/api/list');
    const changed =
      !state.listing || state.listing.ver !== l.ver || state.listing.truncated !== l.truncated;
    state.listing = l;
    layout.setRoot(l.root || '', l.rootAbs || '');
    if (changed) tree.setTree(l.tree || [], l.truncated);
    layout.renderChrome();
    return l;
  }

  let polling = false;
  async function poll() {
    if (polling || document.visibilityState === 'hidden') return;
    polling = true;
    try {
      const d = state.active;
      const path = d && !d.closed ? d.path : '';
      const s = await get('/api/stat', { path });
      if (state.listing && s.listVer !== state.listing.ver) {
        await load();
        if (state.homeShown) home.show(layout.homeView);
      }
      if (d && d === state.active && !d.closed && d.data) {
        if (!s.exists) {
          layout.showNotice(
            d,
            d.dirty
              ? '这个文件已在磁盘上被删除或移动。你的修改还在编辑器里，保存时可以用它们重新创建这个文件。'
              : '这个文件已在磁盘上被删除或移动。',
          );
        } else if (d.mtime != null && Math.abs(s.mtime - d.mtime) > 0.0005) {
          if (d.dirty)
            layout.showNotice(
              d,
              '这个文件已在别处被修改。保存时可以另存为副本、覆盖或载入磁盘上的版本。',
            );
          else {
            layout.hideNotice();
            await d.reload();
          }
        } else if (!d.dirty || !layout.noticeIsFor(d.path)) layout.hideNotice();
      }
    } catch {
      // the offline banner says it
    } finally {
      polling = false;
    }
  }

  return { load, watch: () => setInterval(poll, pollEvery) };
}
