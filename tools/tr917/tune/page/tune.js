// SPDX-License-Identifier: MIT
// The tuner's page: controls built from the state the server sends, one
// POST per change, and every change pushed to every tab over a WebSocket.
// The token comes in the address; it is moved out of the address bar at
// once, kept for this tab only, and sent in a header with every request.
"use strict";

const labels = {
  standard: "TV standard", output_state: "Output state", desktop: "Desktop",
  brightness: "Brightness", contrast: "Contrast", flicker: "Flicker filter",
  overscan: "Overscan", position: "Position", color: "Color", sharpness: "Sharpness",
  chroma_filter: "Chroma filter", luma_filter: "Luma filter", output_format: "Output format",
  encoder_option: "Encoder option", scan_size: "Scan size", revert: "Revert to entry", defaults: "Restore the defaults",
};
// The history the page holds at most; older entries are asked for again.
const kHistoryShown = 300;
const kHistoryPage = 100;
const SVG = "http://www.w3.org/2000/svg";

let state = null;      // the last state, with every change applied
let registers = null;  // { values: [256], written: Set }
let built = false;
let busy = Promise.resolve();
let socket = null;
let lost = false;      // the WebSocket closed and is not yet open again
const inflight = {};  // field: the value sent and not yet answered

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

function status(text, bad) {
  $("status").textContent = text;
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

// Changes are sent one after another, never two at once from one tab.
function post(path, body) {
  const act = ++acts;
  busy = busy.then(async () => {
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

function svg(tag, attributes, text) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

// A control commits on Enter, on leaving it, or on a pick with the pointer;
// arrow keys only move it, so that passing over a choice sends nothing.
function commitOn(inputs, commit) {
  let keyed = false;
  for (const input of inputs) {
    input.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        keyed = false;
        commit();
      } else if (e.key !== "Tab" && e.key !== "Shift") {
        keyed = true;
      }
    });
    input.addEventListener("pointerdown", () => { keyed = false; });
    input.addEventListener("change", () => { if (!keyed) commit(); });
    input.addEventListener("blur", () => { keyed = false; commit(); });
  }
}

// A value worth sending: not the one the device holds, nor one on its way.
function differs(field, value) {
  const text = JSON.stringify(value);
  return text !== JSON.stringify(state.values[field]) && text !== inflight[field];
}
const controlOf = (field) => state.controls.find((c) => c.field === field);

function intControl(control) {
  const id = "ctl-" + control.field;
  const label = element("label", { htmlFor: id, textContent: labels[control.field] });
  if (control.valid.names) {
    const select = element("select", { id });
    select.append(...Object.entries(control.valid.names).map(
      ([value, name]) => element("option", { value, textContent: name })));
    commitOn([select], () => {
      const value = Number(select.value);
      if (differs(control.field, value)) send(control.field, value);
    });
    return [label, select];
  }
  const input = element("input", { type: "range", id, step: 1 });
  const out = element("output", { id: id + "-value" });
  out.htmlFor = id;
  input.addEventListener("input", () => { out.value = input.value; });
  commitOn([input], () => {
    const value = Number(input.value);
    if (differs(control.field, value)) send(control.field, value);
  });
  return [label, element("div", { className: "row" }, [input, out])];
}

function pairControl(control) {
  const id = "ctl-" + control.field;
  const inputs = ["x", "y"].map((axis) => element("input", {
    type: "number", id: id + "-" + axis, step: 1, required: true,
    ariaLabel: labels[control.field] + " " + axis,
  }));
  commitOn(inputs, () => {
    if (inputs.some((i) => i.value.trim() === "")) {
      said(labels[control.field] + ": give both values; an empty field is not sent", true);
      return;
    }
    const valid = controlOf(control.field).valid;
    const value = inputs.map((i, n) => clamp(Math.round(Number(i.value)), valid[n ? "y" : "x"]));
    if (differs(control.field, value)) send(control.field, value);
    else showControls(state);
  });
  return [element("label", { htmlFor: id + "-x", textContent: labels[control.field] }),
          element("div", { className: "row" }, inputs)];
}

function choiceControl(control) {
  const id = "ctl-" + control.field;
  const select = element("select", { id });
  commitOn([select], () => {
    if (select.value !== "" && differs(control.field, select.value)) {
      send(control.field, select.value);
    }
  });
  return [element("label", { htmlFor: id, textContent: labels[control.field] }), select];
}

const clamp = (v, range) => Math.min(range.max, Math.max(range.min, v));

function build(controls) {
  const form = $("controls");
  form.addEventListener("submit", (e) => e.preventDefault());
  let group = null;
  for (const control of controls) {
    if (control.group !== group) {
      group = control.group;
      form.append(element("div", { className: "group", textContent: group }));
    }
    const make = { int: intControl, pair: pairControl, choice: choiceControl }[control.kind];
    form.append(...make(control));
  }
  built = true;
}

function showControls(s) {
  for (const control of s.controls) {
    const id = "ctl-" + control.field;
    const value = s.values[control.field];
    if (control.kind === "int" && control.valid.names) {
      $(id).value = String(value);
    } else if (control.kind === "int") {
      const input = $(id);
      input.min = control.valid.min;
      input.max = control.valid.max;
      input.value = value;
      $(id + "-value").value = value;
    } else if (control.kind === "pair") {
      ["x", "y"].forEach((axis, i) => {
        const input = $(id + "-" + axis);
        input.min = control.valid[axis].min;
        input.max = control.valid[axis].max;
        input.value = value[i];
      });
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
  let what = labels[h.field] + " " + JSON.stringify(h.value);
  if (h.field === "defaults") what = labels.defaults;
  return what + ": " + (h.result ? "TRUE" : "FALSE");
}

function revertText(h) {
  if (h.matches === undefined) return "";
  const target = h.field === "defaults" ? "the start" : "entry " + h.value;
  if (h.matches) return " (the registers and settings match those " +
                        (h.field === "defaults" ? "of " : "after ") + target + ")";
  const differ = h.differs.map((r) => "0x" + hex2(r).toUpperCase())
    .concat((h.settings_differ || []).map((f) => labels[f] || f));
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

// The TV view, to scale: on the left the TV frame (720 active samples by the
// standard's lines, the blanking lines above) with the picture where the
// scaler puts it; on the right the graphics frame of the timing report with
// its active area and sync. One drawing unit is one sample or pixel across
// and one line down, each frame fitted into its half.
function showTv(s, pixels) {
  const tv = $("tv");
  const r = s.raster;
  const t = s.timing;
  // One drawing unit is one pixel of the page, so that text keeps its size.
  const width = Math.max(480, pixels - 2);
  const height = 270;
  const half = (width - 30) / 2;
  tv.setAttribute("viewBox", "0 0 " + width + " " + height);
  tv.setAttribute("width", width);
  tv.setAttribute("height", height);
  const parts = [];
  if (!r || !t) {
    parts.push(svg("text", { x: 20, y: 40, class: "label" }, "no TimingReport yet"));
    tv.replaceChildren(...parts);
    return;
  }
  const box = (x0, y0, w, h, fw, fh) => {
    const k = Math.min(w / fw, h / fh);
    return { x: (v) => x0 + v * k, y: (v) => y0 + v * k, k };
  };
  // The TV frame.
  const a = box(10, 30, half, 210, r.samples, r.lines);
  parts.push(svg("text", { x: 10, y: 16, class: "title" }, "TV frame: " + r.standard + ", " + r.lines + " lines"));
  parts.push(svg("rect", { x: a.x(0), y: a.y(0), width: r.samples * a.k, height: r.lines * a.k, class: "raster" }));
  parts.push(svg("rect", { x: a.x(0), y: a.y(0), width: r.samples * a.k, height: r.blank_lines * a.k, class: "blank" }));
  parts.push(svg("rect", {
    x: a.x(r.first_sample), y: a.y(r.first_line),
    width: Math.max(1, (r.last_sample - r.first_sample) * a.k),
    height: Math.max(1, (r.last_line - r.first_line) * a.k), class: "picture",
  }));
  parts.push(svg("text", { x: a.x(4), y: a.y(r.blank_lines) - 4, class: "label" }, r.blank_lines + " blanking lines"));
  parts.push(svg("text", { x: a.x(r.first_sample) + 4, y: a.y(r.first_line) + 16, class: "label" },
                 "picture"));
  parts.push(svg("text", { x: a.x(r.first_sample) + 4, y: a.y(r.first_line) + 32, class: "label" },
                 r.first_sample + ".." + r.last_sample + " × " + r.first_line + ".." + r.last_line));
  parts.push(svg("text", { x: 10, y: a.y(r.lines) + 16, class: "label" }, r.samples + " samples a line"));
  // The graphics frame.
  const g = box(20 + half, 30, half, 210, t.HorizontalTotal, t.VerticalTotal);
  parts.push(svg("text", { x: 20 + half, y: 16, class: "title" },
                 "Graphics frame: " + t.HorizontalTotal + " × " + t.VerticalTotal));
  parts.push(svg("rect", { x: g.x(0), y: g.y(0), width: t.HorizontalTotal * g.k, height: t.VerticalTotal * g.k, class: "raster" }));
  parts.push(svg("rect", { x: g.x(0), y: g.y(0), width: t.HorizontalActive * g.k, height: t.VerticalActive * g.k, class: "active" }));
  parts.push(svg("rect", {
    x: g.x(t.HorizontalSyncStart), y: g.y(0), width: Math.max(1, (t.HorizontalSyncEnd - t.HorizontalSyncStart) * g.k),
    height: t.VerticalTotal * g.k, class: "sync",
  }));
  parts.push(svg("rect", {
    x: g.x(0), y: g.y(t.VerticalSyncStart), width: t.HorizontalTotal * g.k,
    height: Math.max(1, (t.VerticalSyncEnd - t.VerticalSyncStart) * g.k), class: "sync",
  }));
  parts.push(svg("text", { x: g.x(4), y: g.y(0) + 16, class: "label" },
                 "active " + t.HorizontalActive + " × " + t.VerticalActive));
  parts.push(svg("text", { x: 20 + half, y: g.y(t.VerticalTotal) + 16, class: "label" }, "sync shaded"));
  tv.replaceChildren(...parts);
}

function show(s) {
  // Read before anything is written, so that no layout is forced.
  const pixels = $("picture").clientWidth;
  state = s;
  if (!built) build(s.controls);
  showControls(s);
  showRegisters(s);
  showLast(s);
  showTiming(s);
  showTv(s, pixels);
  const r = s.raster;
  $("raster").textContent = r ? r.standard + ": " + r.lines + " lines (" + r.active_lines +
      " active); the picture covers samples " + r.first_sample + ".." + r.last_sample +
      " of " + r.samples + ", lines " + r.first_line + ".." + r.last_line : "no raster yet";
  $("raster").dataset.lines = r ? r.lines : "";
  const g = s.ranges;
  $("ranges").textContent = "position " + s.values.position.join(",") + " in x " + g.x.min +
      ".." + g.x.max + ", y " + g.y.min + ".." + g.y.max;
  // A command shown earlier no longer makes the device as it stands.
  if (s.history_size !== Number($("session-command").dataset.entry)) $("session-command").textContent = "";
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

function showHistory(entries, append) {
  const list = $("history");
  const items = entries.map(historyItem);
  if (append) list.append(...items);
  else list.prepend(...items);
  while (list.children.length > kHistoryShown) list.lastElementChild.remove();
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
  socket.onclose = () => {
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
  const valid = controlOf("position").valid;
  const [x, y] = state.values.position;
  const to = [clamp(x + delta[0], valid.x), clamp(y + delta[1], valid.y)];
  if (to[0] !== x || to[1] !== y) send("position", to);
}

async function copy(text) {
  try {
    await navigator.clipboard.writeText(text);
    said("copied: " + text);
  } catch (e) {
    said("the browser refused the clipboard; the command is shown beside the button", true);
  }
}

async function older() {
  const oldest = $("history").lastElementChild;
  if (!oldest) return;
  const { ok, body } = await api("/api/history?before=" + oldest.dataset.index + "&count=" + kHistoryPage);
  if (!ok) return status(body.error, true);
  showHistory(body.entries, true);
}

function start() {
  // Downloads and the full drawing cannot carry a header; they name the
  // token in their address, on this origin only (no referrer goes out).
  const withToken = (path) => path + "?token=" + encodeURIComponent(token);
  $("save-vcd").href = withToken("/api/session.vcd");
  $("save-reg").href = withToken("/api/settings.reg");
  $("save-inf").href = withToken("/api/settings.inf");
  $("picture").addEventListener("keydown", movePicture);
  $("copy-session").addEventListener("click", async () => {
    const c = await commandsOf(null);
    if (!c) return;
    $("session-command").textContent = c.command;
    $("session-command").dataset.entry = c.entry;
    copy(c.command);
  });
  $("defaults").addEventListener("click", () => post("/api/defaults", {}));
  $("older").addEventListener("click", older);
  $("history").addEventListener("click", (e) => {
    if (e.target.classList.contains("revert")) post("/api/revert", { index: Number(e.target.dataset.index) });
    if (e.target.classList.contains("commands")) showCommands(e.target.closest("li"));
    if (e.target.classList.contains("copy")) copy(e.target.parentElement.querySelector("code").textContent);
  });
  $("full-drawing").addEventListener("click", () => {
    $("drawing").src = withToken("/api/picture.svg") + "&v=" + (state ? state.version : 0);
    $("drawing-dialog").showModal();
  });
  $("close-drawing").addEventListener("click", () => $("drawing-dialog").close());
  connect();
}

start();
