// SPDX-License-Identifier: MIT
// The tuner's page: controls built from the list of controls the server
// sends, one POST per change, and every change pushed to every tab over a
// WebSocket. The TV view is the server's own drawing of the picture.
// The token comes in the address; it is moved out of the address bar at
// once, kept for this tab only, and sent in a header with every request.
"use strict";

// The names of the history's entries that are no control; a control's
// label comes with it in the server's list, and one without a label is
// named from its field.
const labels = { revert: "Revert to entry", defaults: "Restore the defaults" };
// The history the page holds of the newest entries; what the user fetched
// with "Older entries" stays until the page loads the state afresh.
const kHistoryShown = 300;
const kHistoryPage = 100;
// Past this many characters the session is offered as a steps file.
const kLongCommand = 4096;
let stepsUrl = null;

let state = null;      // the last state, with every change applied
let registers = null;  // { values: [256], written: Set }
let built = "";        // the fields of the controls built, in order
let busy = Promise.resolve();
let socket = null;
let lost = false;      // the WebSocket closed and is not yet open again
const inflight = {};  // field: the value sent and not yet answered
const editing = {};   // field: the user changed the control and has not sent it
const moving = {};    // field: a slider's { pending, sending } as it moves

const $ = (id) => document.getElementById(id);
const hex2 = (n) => n.toString(16).padStart(2, "0");

const token = (() => {
  const given = new URLSearchParams(location.search).get("token");
  if (given) {
    sessionStorage.setItem("tr917-token", given);
    history.replaceState(null, "", location.pathname);
  }
  return given || sessionStorage.getItem("tr917-token") || "";
})();
// Downloads and pictures cannot carry a header; they name the token in
// their address, on this origin only (no referrer goes out).
const withToken = (path) => path + "?token=" + encodeURIComponent(token);
const labelOf = (c) => c.label ||
  (state && (state.controls.find((s) => s.field === c.field) || {}).label) || labels[c.field] ||
  c.field.charAt(0).toUpperCase() + c.field.slice(1).replace(/_/g, " ");

function status(text, bad) {
  $("status").textContent = text;
  $("status").title = text;
  $("status").className = bad ? "false" : "";
}

// The status line tells the outcome of the user's latest act: an answer to
// an earlier one does not wipe what a newer one said there.
let acts = 0;
function said(text, bad) {
  acts += 1;
  status(text, bad);
}

async function api(path, options) {
  const response = await fetch(path, Object.assign({}, options, {
    headers: Object.assign({ Authorization: "Bearer " + token }, (options || {}).headers),
  }));
  return { ok: response.ok, body: await response.json() };
}

// Changes are sent one after another, never two at once from one tab. A
// body given as a function is made when its turn comes (null: nothing to
// send by then).
function post(path, made) {
  const act = ++acts;
  busy = busy.then(async () => {
    const body = typeof made === "function" ? made() : made;
    if (body === null) return;
    const { ok, body: answer } = await api(path, {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
    });
    if (!ok) {
      status(answer.error, true);
      if (state) showControls(state);
      return;
    }
    if (act === acts) status("");
    receive(answer);
  }).catch((e) => status("the server cannot be reached: " + e.message, true));
  return busy;
}

function send(field, value) {
  inflight[field] = JSON.stringify(value);
  return post("/api/change", { field, value }).finally(() => { delete inflight[field]; });
}

function element(tag, props, children) {
  const e = document.createElement(tag);
  Object.assign(e, props || {});
  for (const c of children || []) e.append(c);
  return e;
}

// A drop-down or a number field commits on Enter, on leaving it, or on a
// pick with the pointer, and only when the user changed it: arrow keys only
// move it, so that passing over a choice sends nothing, and passing through
// it (focus, then blur) sends nothing either.
function commitOn(field, inputs, commit) {
  let keyed = false;
  const done = () => {
    if (!editing[field]) return;
    delete editing[field];
    commit();
  };
  for (const input of inputs) {
    input.addEventListener("input", () => { editing[field] = true; });
    input.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        keyed = false;
        done();
      } else if (e.key !== "Tab" && e.key !== "Shift") {
        keyed = true;
      }
    });
    input.addEventListener("pointerdown", () => { keyed = false; });
    input.addEventListener("change", () => {
      editing[field] = true;
      if (!keyed) done();
    });
    input.addEventListener("blur", () => { keyed = false; done(); });
  }
}

// A slider sends its value as it moves, by key or by pointer: one change of
// it on its way at most, carrying the value the slider stands at when its
// turn comes; when it is answered, the value it stands at then goes next,
// so that the last value is always sent last.
function sendLive(field, value) {
  const m = moving[field] || (moving[field] = { pending: undefined, sending: false });
  m.pending = value;
  if (m.sending) return;
  const take = () => {
    const v = m.pending;
    m.pending = undefined;
    if (v === undefined || !differs(field, v)) return null;
    inflight[field] = JSON.stringify(v);
    return { field, value: v };
  };
  const next = () => {
    delete inflight[field];
    if (m.pending === undefined) {
      m.sending = false;
      // The slider shows what the device holds again.
      if (state) showControls(state);
      return;
    }
    post("/api/change", take).finally(next);
  };
  m.sending = true;
  post("/api/change", take).finally(next);
}
// A control the user is changing is not redrawn under the user's hand.
const held = (field) => editing[field] || (moving[field] && moving[field].sending);

// A value worth sending: not the one the device holds, nor one on its way.
function differs(field, value) {
  const text = JSON.stringify(value);
  return text !== JSON.stringify(state.values[field]) && text !== inflight[field];
}
const controlOf = (field) => state.controls.find((c) => c.field === field);

// A start value outside the control's range, which the control itself
// cannot show, is named beside it.
const outsideNote = (id) => element("p", { id: id + "-outside", className: "outside false", hidden: true });

function intControl(control) {
  const id = "ctl-" + control.field;
  const label = element("label", { htmlFor: id, textContent: labelOf(control) });
  if (control.valid.names) {
    const select = element("select", { id });
    select.append(...Object.entries(control.valid.names).map(
      ([value, name]) => element("option", { value, textContent: name })));
    commitOn(control.field, [select], () => {
      const value = Number(select.value);
      if (differs(control.field, value)) send(control.field, value);
    });
    return [label, select];
  }
  const input = element("input", { type: "range", id, step: 1 });
  const out = element("output", { id: id + "-value" });
  out.htmlFor = id;
  input.addEventListener("input", () => {
    out.value = input.value;
    $(id + "-outside").hidden = true;
    sendLive(control.field, Number(input.value));
  });
  input.addEventListener("keydown", (e) => { if (e.key === "Enter") e.preventDefault(); });
  return [label, element("div", { className: "row" }, [input, out]), outsideNote(id)];
}

function pairControl(control) {
  const id = "ctl-" + control.field;
  const inputs = ["x", "y"].map((axis) => element("input", {
    type: "number", id: id + "-" + axis, step: 1, required: true,
    ariaLabel: labelOf(control) + " " + axis,
  }));
  commitOn(control.field, inputs, () => {
    if (inputs.some((i) => i.value.trim() === "")) {
      said(labelOf(control) + ": give both values; an empty field is not sent", true);
      return;
    }
    const valid = controlOf(control.field).valid;
    const value = inputs.map((i, n) => clamp(Math.round(Number(i.value)), valid[n ? "y" : "x"]));
    if (differs(control.field, value)) send(control.field, value);
    else showControls(state);
  });
  return [element("label", { htmlFor: id + "-x", textContent: labelOf(control) }),
          element("div", { className: "row" }, inputs), outsideNote(id)];
}

function choiceControl(control) {
  const id = "ctl-" + control.field;
  const select = element("select", { id });
  commitOn(control.field, [select], () => {
    if (select.value !== "" && differs(control.field, select.value)) {
      send(control.field, select.value);
    }
  });
  return [element("label", { htmlFor: id, textContent: labelOf(control) }), select];
}

// A control of a kind this page cannot draw is named, not dropped.
function unknownControl(control) {
  return [element("label", { textContent: labelOf(control) }),
          element("span", { className: "hint", textContent: "(a " + control.kind +
                            " control, which this page cannot show)" })];
}

const clamp = (v, range) => Math.min(range.max, Math.max(range.min, v));

const kinds = { int: intControl, pair: pairControl, choice: choiceControl };

// The controls are those the server lists, in its order, and drawn again
// when its list changes.
function build(controls) {
  const form = $("controls");
  const fields = controls.map((c) => c.field + ":" + c.kind).join(",");
  if (fields === built) return;
  let group = null;
  const parts = [];
  for (const control of controls) {
    if (control.group !== group) {
      group = control.group;
      parts.push(element("div", { className: "group", textContent: group }));
    }
    parts.push(...(kinds[control.kind] || unknownControl)(control));
  }
  form.replaceChildren(...parts);
  built = fields;
}

// "300, outside 0..255", or nothing for a value within its range.
const outside = (v, range) => (v < range.min || v > range.max)
  ? v + ", outside " + range.min + ".." + range.max : "";

function showOutside(id, text) {
  $(id + "-outside").textContent = text ? "holds " + text : "";
  $(id + "-outside").hidden = !text;
}

function showControls(s) {
  for (const control of s.controls) {
    const id = "ctl-" + control.field;
    const value = s.values[control.field];
    if (!kinds[control.kind] || held(control.field) || value === undefined) continue;
    if (control.kind === "int" && control.valid.names) {
      $(id).value = String(value);
    } else if (control.kind === "int") {
      const input = $(id);
      input.min = control.valid.min;
      input.max = control.valid.max;
      input.value = value;
      $(id + "-value").value = value;
      showOutside(id, outside(value, control.valid));
    } else if (control.kind === "pair") {
      ["x", "y"].forEach((axis, i) => {
        const input = $(id + "-" + axis);
        input.min = control.valid[axis].min;
        input.max = control.valid[axis].max;
        input.value = value[i];
      });
      showOutside(id, ["x", "y"].map((axis, i) => outside(value[i], control.valid[axis]) &&
                                      axis + " " + outside(value[i], control.valid[axis]))
        .filter((t) => t).join("; "));
    } else {
      const select = $(id);
      const choices = (value === null ? [""] : []).concat(control.valid);
      if (select.dataset.choices !== choices.join(",")) {
        select.replaceChildren(...choices.map(
          (v) => element("option", { value: v, textContent: v === "" ? "none" : v })));
        select.dataset.choices = choices.join(",");
      }
      select.value = value === null ? "" : value;
    }
  }
}

// The grid is made once; each change only rewrites its cells.
function registerGrid() {
  const head = element("tr", {}, [element("th")]);
  for (let c = 0; c < 16; c++) head.append(element("th", { textContent: c.toString(16) }));
  const rows = [head];
  for (let r = 0; r < 16; r++) {
    const row = element("tr", {}, [element("th", { textContent: hex2(r * 16) + ":" })]);
    for (let c = 0; c < 16; c++) row.append(element("td", { id: "reg-" + hex2(r * 16 + c) }));
    rows.push(row);
  }
  $("registers").replaceChildren(...rows);
}

function showRegisters(s) {
  if (!$("reg-00")) registerGrid();
  const marks = new Map();
  if (s.last) for (const r of s.last.registers_written) marks.set(r.reg, r);
  const mismatches = new Set(s.last ? s.last.mismatches : []);
  for (let reg = 0; reg < 256; reg++) {
    const cell = $("reg-" + hex2(reg));
    const written = registers.written.has(reg);
    const mark = marks.get(reg);
    if (mark && mark.before !== mark.after) {
      cell.className = "changed";
      cell.replaceChildren(element("span", { className: "old", textContent: hex2(mark.before) }),
                           element("span", { className: "new", textContent: hex2(mark.after) }));
    } else {
      cell.textContent = written ? hex2(registers.values[reg]) : "--";
      cell.className = mark ? "rewritten" : written ? "" : "unwritten";
    }
    cell.title = mark ? "0x" + hex2(reg).toUpperCase() + ": was 0x" + hex2(mark.before) +
                        ", now 0x" + hex2(mark.after) : "";
    if (mark) cell.dataset.before = hex2(mark.before);
    else delete cell.dataset.before;
    cell.dataset.value = written ? hex2(registers.values[reg]) : "";
    if (mismatches.has(reg)) {
      cell.classList.add("mismatch");
      cell.title += " (read back: the chip holds another value)";
    }
  }
}

function entryText(h) {
  let what = labelOf({ field: h.field }) + " " + JSON.stringify(h.value);
  if (h.field === "defaults") what = labels.defaults;
  return what + ": " + (h.result ? "TRUE" : "FALSE");
}

function revertText(h) {
  if (h.matches === undefined) return "";
  const target = h.field === "defaults" ? "the start" : "entry " + h.value;
  if (h.matches) return " (the registers and settings match those " +
                        (h.field === "defaults" ? "of " : "after ") + target + ")";
  const differ = h.differs.map((r) => "0x" + hex2(r).toUpperCase())
    .concat((h.settings_differ || []).map((f) => labelOf({ field: f })));
  return " (does not match " + target + ": " + differ.join(", ") + " differ)";
}

function showLast(s) {
  const answer = $("answer");
  if (!s.last) {
    answer.textContent = "none yet";
    $("accesses").textContent = "";
    return;
  }
  const l = s.last;
  const parts = [element("span", { className: l.result ? "true" : "false", textContent: entryText(l) })];
  if (l.held) parts.push(element("br"), "held afterwards (" + l.held.via + "): " + JSON.stringify(l.held.value));
  if (l.matches !== undefined) {
    parts.push(element("br"), element("span", { className: l.matches ? "true" : "false",
                                                textContent: revertText(l).trim() }));
  }
  answer.replaceChildren(...parts);
  const lines = [];
  for (const c of l.calls) {
    lines.push((c.read_back ? "# read back: " : "# ") + c.entry + " " + c.request + ": " +
               (c.result ? "TRUE" : "FALSE"));
    for (const a of l.accesses) if (a.call === c.index) lines.push("  " + a.text);
  }
  if (l.mismatches.length) {
    lines.push("read back: " + l.mismatches.map((r) => "0x" + hex2(r).toUpperCase()).join(", ") +
               " do not hold what the module wrote");
  }
  $("accesses").textContent = lines.join("\n");
}

function showTiming(s) {
  const t = s.timing;
  const table = $("timing");
  if (!t) {
    table.replaceChildren(element("tr", {}, [element("td", { textContent: "no TimingReport" })]));
    return;
  }
  const row = (name, p) => element("tr", {}, [
    element("th", { textContent: name }),
    ...["Total", "Active", "BlankStart", "BlankEnd", "SyncStart", "SyncEnd"].map(
      (f) => element("td", { textContent: t[p + f] })),
  ]);
  const head = element("tr", {}, ["", "total", "active", "blank start", "blank end",
                                  "sync start", "sync end"].map((h) => element("th", { textContent: h })));
  table.replaceChildren(head, row("horizontal", "Horizontal"), row("vertical", "Vertical"));
}

// The TV view: the server's drawing of the device as it stands, the same
// picture as tr917 picture's, fetched again after every change.
function showTv(s, text) {
  const tv = $("tv");
  tv.hidden = !s.timing;
  $("no-picture").hidden = !!s.timing;
  tv.alt = "The picture on the TV raster: " + text;
  if (!s.timing || tv.dataset.version === String(s.version)) return;
  tv.dataset.version = s.version;
  tv.src = withToken("/api/picture.svg") + "&v=" + s.version;
}

function show(s) {
  state = s;
  build(s.controls);
  showControls(s);
  showRegisters(s);
  showLast(s);
  showTiming(s);
  const r = s.raster;
  $("raster").textContent = r ? r.standard + ": " + r.lines + " lines (" + r.active_lines +
      " active); the picture covers samples " + r.first_sample + ".." + r.last_sample +
      " of " + r.samples + ", lines " + r.first_line + ".." + r.last_line : "no raster yet";
  $("raster").dataset.lines = r ? r.lines : "";
  showTv(s, $("raster").textContent);
  const g = s.ranges;
  $("ranges").textContent = s.values.position ? "position " + s.values.position.join(",") +
      " in x " + g.x.min + ".." + g.x.max + ", y " + g.y.min + ".." + g.y.max : "";
  // A command shown earlier no longer makes the device as it stands.
  if (s.history_size !== Number($("session-box").dataset.entry)) $("session-box").hidden = true;
}

// A command with its copy button; its text is the code element's.
function commandLine(kind, label, text) {
  return element("div", { className: "command " + kind }, [
    element("button", { type: "button", className: "copy", textContent: "Copy" }),
    " " + label, element("code", { textContent: text }),
  ]);
}

// An entry's commands (or, with no entry, the session's), which the server
// builds when asked: they grow with the session, so no push carries them.
async function commandsOf(entry) {
  const { ok, body } = await api("/api/commands" + (entry ? "?entry=" + entry : ""));
  if (!ok) status(body.error, true);
  return ok ? body : null;
}

// The entry's commands, fetched and shown under it.
async function showCommands(item) {
  const c = await commandsOf(item.dataset.index);
  if (!c) return;
  item.querySelector("button.commands").remove();
  item.append(commandLine("program", "makes the device as it stood after this:", c.command));
  // An entry that sent nothing has no change to show.
  if (c.diff_command) item.append(commandLine("diff", "this change alone:", c.diff_command));
}

function historyItem(h) {
  const revert = element("button", { type: "button", className: "revert", textContent: "Revert to this" });
  revert.dataset.index = h.index;
  const commands = element("button", { type: "button", className: "commands", textContent: "Show its commands" });
  const item = element("li", { value: h.index }, [
    element("span", { className: h.result ? "true" : "false", textContent: entryText(h) + revertText(h) }),
    " ", revert, " ", commands,
  ]);
  item.dataset.index = h.index;
  return item;
}

// The newest entries the page holds, and the older ones the user fetched:
// a new entry drops the oldest one only while the user fetched none.
let fetchedOlder = false;
function showHistory(entries, append) {
  const list = $("history");
  const items = entries.map(historyItem);
  if (append) list.append(...items);
  else list.prepend(...items);
  while (!fetchedOlder && list.children.length > kHistoryShown) list.lastElementChild.remove();
  const oldest = list.lastElementChild;
  $("older").hidden = !oldest || Number(oldest.dataset.index) <= 1;
}

// The whole state (on opening, or when pushes were missed).
function receiveState(s) {
  registers = { values: s.registers.values, written: new Set(s.registers.written) };
  $("where").textContent = s.where;
  $("real-bus").hidden = !s.real_bus;
  $("hive").textContent = s.hive.temporary ? "hive: temporary (settings are not kept)"
                                           : "hive: " + s.hive.path;
  $("history").replaceChildren();
  fetchedOlder = false;
  showHistory(s.history, true);
  show(s);
}

// A change: applied when it is the next one; one that was missed brings the
// whole state again.
function receive(delta) {
  if (delta.type === "state") return receiveState(delta);
  if (!state || delta.version <= state.version) return;
  if (delta.version !== state.version + 1) {
    if (socket) socket.close();
    return;
  }
  for (const r of delta.last.registers_written) {
    registers.values[r.reg] = r.after;
    registers.written.add(r.reg);
  }
  const { index, field, value, result, held, matches, differs, settings_differ } = delta.last;
  showHistory([{ index, field, value, result, held, matches, differs, settings_differ }], false);
  show(Object.assign({}, state, delta));
}

function connect() {
  socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/api/ws");
  socket.onopen = () => socket.send(JSON.stringify({ token }));
  // A push ends the word that the server was lost, and only that: a refusal
  // of this tab's own input stays until the user acts again.
  socket.onmessage = (e) => {
    if (lost) status("");
    lost = false;
    receive(JSON.parse(e.data));
  };
  socket.onclose = (e) => {
    if (e.code === 1008) return tokenRefused(true);
    lost = true;
    status("the server cannot be reached; trying again", true);
    setTimeout(connect, 1000);
  };
}

function movePicture(event) {
  const step = event.shiftKey ? 10 : 1;
  const delta = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step],
                  ArrowDown: [0, step] }[event.key];
  if (!delta || !state) return;
  event.preventDefault();
  // The ranges of the last pass, as the server holds them: a move past an
  // end stops there.
  const position = controlOf("position");
  if (!position) return;
  const valid = position.valid;
  const [x, y] = state.values.position;
  const to = [clamp(x + delta[0], valid.x), clamp(y + delta[1], valid.y)];
  if (to[0] !== x || to[1] !== y) send("position", to);
}

// The status line says what was copied, never the command itself: a
// session's command grows with every step.
async function copy(text) {
  const what = "the command (" + text.length.toLocaleString("en") + " characters)";
  try {
    await navigator.clipboard.writeText(text);
    said("copied " + what);
  } catch (e) {
    said("the browser refused the clipboard; " + what + " is shown beside its Copy button", true);
  }
}

// The session's command in a box of its own, with its copy button. Where the
// server offers the session's steps as a file (steps_file), the box offers
// that file and the short command that reads it instead of every step.
async function copySession() {
  const c = await commandsOf(null);
  if (!c) return;
  const box = $("session-box");
  // A long session is offered as its steps file and the short command that
  // reads it: a command line of many thousand characters is more than a
  // terminal pastes well, and past 128 KB more than bash -c or ssh take.
  const file = c.steps_file && c.command.length > kLongCommand ? c.steps_file : null;
  const text = file ? c.file_command : c.command;
  const parts = [commandLine("session", file ? "with the steps file saved beside it, makes the device as it stands:"
                                              : "makes the device as it stands:", text)];
  if (file) {
    if (stepsUrl) URL.revokeObjectURL(stepsUrl);
    stepsUrl = URL.createObjectURL(new Blob([file.text], { type: "text/plain" }));
    parts.unshift(element("a", { id: "save-steps", href: stepsUrl, download: file.name,
                                 textContent: "Save the session's steps (" + file.name + ")" }));
  }
  box.replaceChildren(...parts);
  box.dataset.entry = c.entry;
  box.hidden = false;
  copy(text);
}

async function older() {
  const oldest = $("history").lastElementChild;
  if (!oldest || $("older").disabled) return;
  $("older").disabled = true;
  try {
    const { ok, body } = await api("/api/history?before=" + oldest.dataset.index +
                                   "&count=" + kHistoryPage);
    if (!ok) return said(body.error, true);
    fetchedOlder = true;
    showHistory(body.entries, true);
  } finally {
    $("older").disabled = false;
  }
}

// The token is kept for the tab across reload and Back; a tab without one,
// or whose server was started again with a new one, is told where to go
// instead of waiting for a server that will never take it.
function tokenRefused(stale) {
  status(stale
    ? "this tab's token is no longer valid: tr917 tune was started again with a new one; " +
      "open the address it printed last"
    : "this tab has no token: open the address that tr917 tune printed, with its ?token=", true);
  $("where").textContent = "not connected";
}

function start() {
  if (!token) return tokenRefused(false);
  $("controls").addEventListener("submit", (e) => e.preventDefault());
  $("save-vcd").href = withToken("/api/session.vcd");
  $("save-reg").href = withToken("/api/settings.reg");
  $("save-inf").href = withToken("/api/settings.inf");
  $("picture").addEventListener("keydown", movePicture);
  $("copy-session").addEventListener("click", copySession);
  $("defaults").addEventListener("click", () => post("/api/defaults", {}));
  $("older").addEventListener("click", older);
  $("history-panel").addEventListener("click", (e) => {
    if (e.target.classList.contains("revert")) post("/api/revert", { index: Number(e.target.dataset.index) });
    if (e.target.classList.contains("commands")) showCommands(e.target.closest("li"));
    if (e.target.classList.contains("copy")) copy(e.target.parentElement.querySelector("code").textContent);
  });
  // The TV view's drawing at full size, from the button or a click on it.
  const fullDrawing = () => {
    $("drawing").src = withToken("/api/picture.svg") + "&v=" + (state ? state.version : 0);
    $("drawing-dialog").showModal();
  };
  $("full-drawing").addEventListener("click", fullDrawing);
  $("tv").addEventListener("click", fullDrawing);
  $("close-drawing").addEventListener("click", () => $("drawing-dialog").close());
  connect();
}

start();
