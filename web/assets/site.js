// The status page: reads the JSON interface every second and builds the page from it with
// textContent only (nothing the service sends is ever taken as markup).
'use strict';

const POLL_MS = 1000;
const TIMEOUT_MS = 2500;
const KEPT_PUNCHES = 50;

let token = null;       // the session's token for actions; null when not logged in
let punchPoint = '';    // where the next page of punches starts
let punches = [];       // newest last
let lastUpdate = null;
let viewRefused = false;

const $ = (id) => document.getElementById(id);

function el(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = text;
  if (className) e.className = className;
  return e;
}

function two(n) { return String(n).padStart(2, '0'); }

// "2024-03-05T08:01:00+03:00" as the windows show it: "05.03.2024 08:01" (the site's own time).
function dateText(iso) {
  if (!iso) return '—';
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(iso);
  return m ? `${m[3]}.${m[2]}.${m[1]} ${m[4]}:${m[5]}` : iso;
}

function nowText() {
  const d = new Date();
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()} ` +
         `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

function bytesText(n) {
  if (n === null || n === undefined) return 'bilinmiyor';
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let i = 0;
  while (n >= 1024 && i < units.length - 1) { n /= 1024; i++; }
  return `${n.toLocaleString('tr-TR', { maximumFractionDigits: 1 })} ${units[i]}`;
}

async function getJson(path) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), TIMEOUT_MS);
  try {
    const response = await fetch(path, { signal: controller.signal, credentials: 'same-origin' });
    const body = await response.json();
    return { status: response.status, body };
  } finally {
    clearTimeout(timer);
  }
}

async function postJson(path, data) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers['X-Selvenor-Token'] = token;
  const response = await fetch(path, {
    method: 'POST', headers, credentials: 'same-origin', body: JSON.stringify(data || {}),
  });
  let body = {};
  try { body = await response.json(); } catch (e) { body = { error: `${response.status}` }; }
  return { status: response.status, body };
}

function cell(row, label, content, className) {
  const td = el('td', null, className);
  td.dataset.label = label;
  if (content instanceof Node) td.appendChild(content); else td.textContent = content;
  row.appendChild(td);
  return td;
}

function stateNode(t) {
  const span = el('span');
  if (t.online === null) {
    span.textContent = 'Bilinmiyor';
    span.className = 'unknown state';
  } else {
    span.textContent = t.online ? 'Çevrimiçi' : 'Çevrimdışı';
    span.className = (t.online ? 'online' : 'offline') + ' state';
    if (t.since) span.appendChild(el('span', `${dateText(t.since)} tarihinden beri`, 'since'));
  }
  return span;
}

function errorNode(t) {
  if (!t.lastError) return el('span', '—');
  const span = el('span', t.lastError, 'error');
  if (t.lastErrorCode && !t.lastError.includes(t.lastErrorCode)) {
    span.appendChild(document.createTextNode(' '));
    span.appendChild(el('span', `(${t.lastErrorCode})`, 'code'));
  }
  return span;
}

function actionButton(text, onClick) {
  const b = el('button', text);
  b.type = 'button';
  b.addEventListener('click', async () => {
    b.disabled = true;
    try { await onClick(); } finally { b.disabled = false; }
  });
  return b;
}

function notify(text, ok) {
  const n = $('notice');
  n.textContent = text;
  n.className = ok ? '' : 'failed';
  n.hidden = false;
}

async function runAction(path, data, what) {
  notify(`${what} sürüyor…`, true);
  try {
    const { status, body } = await postJson(path, data);
    if (status === 200) notify(body.text, body.ok);
    else notify(body.error || `Hata ${status}`, false);
    if (status === 401) showLoggedOut();
  } catch (e) {
    notify(`${what} yapılamadı: servise ulaşılamıyor`, false);
  }
  refresh();
}

function renderTerminals(list) {
  const body = $('terminals').tBodies[0];
  body.replaceChildren();
  $('no-terminals').hidden = list.length > 0;
  let online = 0;
  for (const t of list) {
    if (t.online) online++;
    const row = el('tr');
    row.dataset.entry = t.entry;
    cell(row, 'Terminal', t.name, 'name');
    cell(row, 'Makine No', String(t.machine));
    cell(row, 'Adres', t.address || '—');
    cell(row, 'Toplama', t.mode === 'push' ? 'Kendisi gönderir' : 'Servis sorgular');
    cell(row, 'Durum', stateNode(t));
    cell(row, 'Son okutma', dateText(t.lastPunch), 'last-punch');
    cell(row, 'Bugün', String(t.punchesToday), 'today');
    cell(row, 'Son başarılı toplama', dateText(t.lastSuccess));
    cell(row, 'Son hata', errorNode(t));
    cell(row, 'Pencere', t.held ? 'Pencerede açık' : '—', t.held ? 'held' : '');
    const actions = cell(row, 'İşlem', '', 'actions');
    if (token) {
      if (t.mode !== 'push') // a unit that pushes sends each punch as it comes
        actions.appendChild(actionButton('Şimdi topla', () =>
          runAction(`/api/terminals/${t.entry}/collect`, {}, `${t.name}: toplama`)));
      actions.appendChild(actionButton('Saati oku', () =>
        runAction(`/api/terminals/${t.entry}/clock`, {}, `${t.name}: saat okuma`)));
    }
    body.appendChild(row);
  }
  $('terminal-summary').textContent =
    `(${list.length} terminal, ${online} çevrimiçi)`;
}

// The rows of the waiting units are kept from one refresh to the next, so that a name or a
// password being typed into one stays where it is.
const waitingRows = new Map(); // serial: { row, withActions }

function waitingActions(w) {
  const name = el('input', null, 'name');
  name.placeholder = 'Terminal adı';
  name.setAttribute('aria-label', 'Terminal adı');
  const password = el('input', null, 'password');
  password.type = 'password';
  password.inputMode = 'numeric';
  password.autocomplete = 'off';
  password.placeholder = 'Şifresi (yeni kayıt)';
  password.setAttribute('aria-label', 'Terminalin iletişim şifresi (yeni kayıt için)');
  const accept = actionButton('Kabul et', () => {
    if (!name.value.trim()) { notify('Kabul için terminale bir ad verin', false); return; }
    const data = { name: name.value.trim(), password: password.value };
    password.value = '';
    return runAction(`/api/waiting/${encodeURIComponent(w.serial)}/accept`, data,
                     `${w.serial}: kabul`);
  });
  return [name, password, accept];
}

function renderWaiting(list) {
  const body = $('waiting').tBodies[0];
  $('no-waiting').hidden = list.length > 0;
  const seen = new Set();
  list.forEach((w, index) => {
    seen.add(w.serial);
    let kept = waitingRows.get(w.serial);
    if (!kept || kept.withActions !== !!token) {
      if (kept) kept.row.remove();
      const row = el('tr');
      row.dataset.serial = w.serial;
      for (const label of ['Seri No', 'Makine No', 'Adres', 'İlk deneme', 'Son deneme'])
        cell(row, label, '');
      row.cells[0].className = 'serial';
      const actions = cell(row, 'İşlem', '', 'actions');
      if (token) actions.append(...waitingActions(w));
      kept = { row, withActions: !!token };
      waitingRows.set(w.serial, kept);
    }
    const texts = [w.serial, String(w.machine), w.address || '—', dateText(w.firstAttempt),
                   dateText(w.lastAttempt)];
    texts.forEach((text, i) => { kept.row.cells[i].textContent = text; });
    if (body.rows[index] !== kept.row) body.insertBefore(kept.row, body.rows[index] || null);
  });
  for (const [serial, kept] of waitingRows)
    if (!seen.has(serial)) { kept.row.remove(); waitingRows.delete(serial); }
}

function renderFolder(f) {
  $('folder-path').textContent = f.path;
  const journal = $('folder-journal');
  journal.textContent = f.journalSound ? 'Sağlam' : `Bozuk: ${f.journalProblem || ''}`;
  journal.className = f.journalSound ? 'online' : 'offline';
  $('folder-free').textContent = f.totalBytes
    ? `${bytesText(f.freeBytes)} / ${bytesText(f.totalBytes)}` : bytesText(f.freeBytes);
  const error = $('folder-error');
  error.textContent = f.lastWriteError
    ? `${f.lastWriteError} (${dateText(f.lastWriteErrorSince)})` : 'Yok';
  error.className = f.lastWriteError ? 'error' : '';
}

function renderPunches(page) {
  punches = page.restarted ? page.punches : punches.concat(page.punches);
  punches = punches.slice(-KEPT_PUNCHES);
  punchPoint = page.next;
  const list = $('punches');
  list.replaceChildren();
  $('no-punches').hidden = punches.length > 0;
  for (const p of punches.slice().reverse()) {
    const item = el('li');
    item.appendChild(el('span', p.terminal || `Makine ${p.machine}`, 'terminal'));
    item.appendChild(el('span', `Sicil ${p.enrollNumber}`, 'enroll'));
    item.appendChild(el('span', dateText(p.time), 'time'));
    item.appendChild(el('span', p.line, 'line'));
    list.appendChild(item);
  }
}

function showLost(why) {
  document.body.classList.add('lost');
  const banner = $('lost');
  banner.textContent = `Servisle bağlantı kesildi (${why}). Gösterilenler ` +
    (lastUpdate ? `${lastUpdate} anındaki durum.` : 'henüz yüklenmedi.') +
    ' Yeniden bağlanılmaya çalışılıyor…';
  banner.hidden = false;
}

function showFound() {
  document.body.classList.remove('lost');
  $('lost').hidden = true;
}

function showLoggedOut() {
  token = null;
  $('user').textContent = '';
  $('login-open').hidden = false;
  $('logout').hidden = true;
}

function showViewRefused() {
  viewRefused = true;
  $('content').hidden = true;
  $('login').hidden = false;
}

async function refresh() {
  try {
    const [state, terminals, waiting, page] = await Promise.all([
      getJson('/api/state'), getJson('/api/terminals'), getJson('/api/waiting'),
      getJson(`/api/punches?since=${encodeURIComponent(punchPoint)}`),
    ]);
    if (state.status === 401) { showFound(); showViewRefused(); return; }
    for (const r of [state, terminals, waiting, page])
      if (r.status !== 200) throw new Error(r.body.error || `HTTP ${r.status}`);
    viewRefused = false;
    $('content').hidden = false;
    renderTerminals(terminals.body.terminals);
    renderWaiting(waiting.body.waiting);
    renderFolder(state.body.folder);
    renderPunches(page.body);
    lastUpdate = nowText();
    $('updated').textContent = lastUpdate;
    showFound();
  } catch (e) {
    showLost(e.name === 'AbortError' ? 'cevap gelmedi' : 'servise ulaşılamıyor');
  }
}

async function loadSession() {
  try {
    const { body } = await getJson('/api/session');
    token = body.token;
    if (body.user) {
      $('user').textContent = body.user;
      $('login-open').hidden = true;
      $('logout').hidden = false;
    } else {
      showLoggedOut();
    }
  } catch (e) {
    showLost('servise ulaşılamıyor');
  }
}

async function login(event) {
  event.preventDefault();
  $('login-error').textContent = '';
  $('login-submit').disabled = true;
  try {
    const { status, body } = await postJson('/api/login', {
      user: $('login-user').value, password: $('login-password').value,
    });
    $('login-password').value = '';
    if (status !== 200) { $('login-error').textContent = body.error || `Hata ${status}`; return; }
    $('login').hidden = true;
    await loadSession();
    await refresh();
  } catch (e) {
    $('login-error').textContent = 'Servise ulaşılamıyor';
  } finally {
    $('login-submit').disabled = false;
  }
}

async function logout() {
  await postJson('/api/logout', {});
  showLoggedOut();
  refresh();
}

document.addEventListener('DOMContentLoaded', async () => {
  $('login').addEventListener('submit', login);
  $('login-open').addEventListener('click', () => { $('login').hidden = false; });
  $('login-cancel').addEventListener('click', () => {
    if (!viewRefused) $('login').hidden = true;
  });
  $('logout').addEventListener('click', logout);
  await loadSession();
  await refresh();
  setInterval(refresh, POLL_MS);
});
