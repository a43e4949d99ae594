// Writing an editor's text back to its file so that no edit is lost: a file changed elsewhere
// meanwhile asks what to do (the safe choice, keeping both versions, is the default), a file
// deleted meanwhile can be created again with the edits, and every other failure says why and
// leaves the edits where they are.
import { h, baseName, dirName } from './dom.js';
import { get, post } from './api.js';
import { dialog, toast } from './ui.js';

// How many names "name（副本 n）.ext" a copy tries before giving up.
const copyNames = 50;

// The name of the n-th copy of a file name: "笔记（副本）.md", "笔记（副本 2）.md", ...
export function copyName(name, n) {
  const dot = name.lastIndexOf('.');
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  return `${stem}（副本${n > 1 ? ` ${n}` : ''}）${ext}`;
}

const failed = (e) => {
  toast(`保存失败：${e.message}`, { error: true, ms: 6000 });
  return { outcome: 'failed' };
};

async function modifiedTime(path) {
  const s = await get('/api/stat', { path });
  return s.exists ? s.mtime : null;
}

// Saves text as a new file beside file.path, under the first free copy name.
async function saveCopy(file, text) {
  const dir = dirName(file.path);
  for (let n = 1; n <= copyNames; n++) {
    try {
      const r = await post('/api/create', { name: copyName(file.name, n), dir, text });
      toast(`已另存为“${baseName(r.path)}”`);
      return { outcome: 'copy', path: r.path };
    } catch (e) {
      if (e.status !== 409) return failed(e);
    }
  }
  return failed(new Error('找不到可用的副本名'));
}

async function onConflict(file, text) {
  const choice = await dialog({
    title: '文件已在别处被修改',
    body: [
      h('p', {
        text: `“${file.name}”在你编辑期间被其他程序修改过。你可以把你的版本另存为副本（两个版本都保留），载入磁盘上的版本（放弃你的修改），或者用你的版本覆盖它。`,
      }),
    ],
    buttons: [
      { label: '取消', value: 'cancel' },
      { label: '载入磁盘上的版本', value: 'reload', danger: true },
      { label: '覆盖保存', value: 'force', danger: true },
      { label: '另存为副本', value: 'copy', primary: true },
    ],
  });
  if (choice === 'force') return saveText(file, text, { force: true });
  if (choice === 'copy') return saveCopy(file, text);
  if (choice === 'reload') return { outcome: 'reload' };
  return { outcome: 'failed' };
}

async function onGone(file, text) {
  const choice = await dialog({
    title: '文件已被删除或移动',
    body: [
      h('p', {
        text: `“${file.name}”已经不在磁盘上了。要用你的修改重新创建它吗？`,
      }),
      h('p', { class: 'muted small', text: file.path }),
    ],
    buttons: [
      { label: '取消', value: 'cancel' },
      { label: '另存为副本', value: 'copy' },
      { label: '重新创建', value: 'create', primary: true },
    ],
  });
  if (choice === 'copy') return saveCopy(file, text);
  if (choice !== 'create') return { outcome: 'failed' };
  try {
    await post('/api/create', {
      name: file.name,
      dir: dirName(file.path),
      text,
      ensureDir: true,
    });
  } catch (e) {
    // Something of that name appeared meanwhile: saving to it again meets the conflict check.
    if (e.status === 409) return saveText(file, text);
    return failed(e);
  }
  const mtime = await modifiedTime(file.path).catch(() => null);
  toast('已重新创建并保存');
  return { outcome: 'saved', mtime };
}

// Saves text to file ({path, name, mtime: the modification time the edits started from}).
// Answers {outcome}: "saved" (with the new mtime), "copy" (saved as a new file, its path),
// "reload" (the reader chose the version on disk) or "failed" (nothing written; said why).
export async function saveText(file, text, { force = false } = {}) {
  try {
    const r = await post('/api/save', { path: file.path, text, baseMtime: file.mtime, force });
    return { outcome: 'saved', mtime: r.mtime };
  } catch (e) {
    if (e.status === 409) return onConflict(file, text);
    if (e.status === 400 && (await modifiedTime(file.path).catch(() => 0)) === null)
      return onGone(file, text);
    return failed(e);
  }
}
