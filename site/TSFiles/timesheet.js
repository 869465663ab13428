// The weekly timesheet page: checks of the day cells before Save, totals per
// day, row and week against the standard week, keyboard moves between
// cells, rows on demand (add a row, copy last week's rows), project lists
// that follow the client and task lists that follow the project, a phone
// layout with one label per row, week navigation and a guard against losing
// unsaved hours. Plain script, no framework; the page works without it (the
// "Show" button reloads, the server reads cells leniently).
(function () {
  'use strict';
  document.documentElement.classList.add('js');

  const DAY_FIELD = /^D-([1-7])-(\d+)$/;
  const KEY_FIELD = /^(Client|Project|Task)-(\d+)$/;
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

  // --- Dates as UTC midnights, so adding days never meets a clock change ---
  function parseIso(text) {
    const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(text || '');
    return m ? new Date(Date.UTC(+m[1], m[2] - 1, +m[3])) : null;
  }
  function iso(date) { return date.toISOString().slice(0, 10); }
  function addDays(date, days) { return new Date(date.getTime() + days * 86400000); }
  function dayMonth(date) { return date.getUTCDate() + ' ' + MONTHS[date.getUTCMonth()]; }
  function todayIso() {
    const now = new Date();
    return iso(new Date(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate())));
  }
  function show(n) { return String(Math.round(n * 100) / 100); }

  // --- Reading a day cell ---
  // People type hours as decimals with a point or a comma whatever the
  // regional separator ("1.5", "1,5"), as hours and minutes ("1:30"), or
  // with a unit ("8h", "1.5h", "1h30", "90m"). The hours, or NaN.
  const DECIMAL = '(\\d+(?:[.,]\\d*)?|[.,]\\d+)';
  const HOURS_FORMS = [
    [new RegExp('^' + DECIMAL + '$'), function (m) { return +m[1].replace(',', '.'); }],
    [new RegExp('^' + DECIMAL + '\\s*h$'), function (m) { return +m[1].replace(',', '.'); }],
    [/^(\d+)(?::|\s*h\s*)(\d{1,2})\s*m?$/, function (m) { return +m[2] < 60 ? +m[1] + m[2] / 60 : NaN; }],
    [/^(\d+)\s*m(?:in)?$/, function (m) { return m[1] / 60; }],
  ];
  function parseHoursText(text) {
    const s = text.trim().toLowerCase();
    for (let i = 0; i < HOURS_FORMS.length; ++i) {
      const m = HOURS_FORMS[i][0].exec(s);
      if (m) return HOURS_FORMS[i][1](m);
    }
    return NaN;
  }
  // Hours in the regional decimal form the server reads, to two decimals.
  function regionalHours(value, separator) {
    return String(Math.round(value * 100) / 100).replace('.', separator);
  }
  // What a cell sends: typed hours in the regional decimal form; an empty
  // cell, a stored correction or text that does not read stays as it is.
  function sentHours(text, separator) {
    const value = parseHoursText(text);
    return text.trim() === '' || isNaN(value) ? text : regionalHours(value, separator);
  }

  // Anything that does not read is refused before Save with the reason;
  // the server still reads other clients' cells leniently.
  // A negative value is refused when typed, but one the week already holds
  // (`stored`, a correction made elsewhere) is counted with a note, so the
  // totals always equal what is stored and the week can still be saved.
  function readHours(text, separator, stored) {
    const s = text.trim();
    if (s === '') return { value: 0 };
    const value = parseHoursText(s);
    if (isNaN(value)) {
      if (/^-/.test(s) && !isNaN(parseHoursText(s.slice(1)))) {
        if (stored !== undefined && s === stored.trim()) {
          return { value: -parseHoursText(s.slice(1)), note: 'A stored correction: it lowers the totals' };
        }
        return { error: 'Hours cannot be negative' };
      }
      if (/^[.,]$/.test(s)) return { error: 'A separator alone is no number of hours' };
      if (/^\d+:\d+$/.test(s)) return { error: 'Minutes after the colon go up to 59 (for example 1:30)' };
      return { error: 'Hours only: for example 1' + separator + '5, 1:30, 8h or 90m' };
    }
    if (value > 24) return { error: 'More than 24 hours in one day', value: value };
    return { value: value, high: value > 18 };
  }

  // --- Row selects: projects follow the client, tasks follow the project ---
  // `lists` holds projectClient (project -> client) and taskProject
  // (task -> project). A select keeps the items it was first offered
  // (select.offered); fillRowSelects shows those that fit the row's client
  // and project, and always keeps the row's current choice, offered or not.
  function offeredItems(select) {
    if (!select.offered) {
      select.offered = Array.from(select.options).map(function (o) { return o.text; });
    }
    return select.offered;
  }
  function fillSelect(select, items) {
    const current = select.value;
    const keep = items.indexOf(current) < 0 ? [current].concat(items) : items;
    const html = keep.map(function (id) {
      const o = document.createElement('option');
      o.value = id;
      o.textContent = id;
      if (id === current) o.selected = true;
      return o;
    });
    select.replaceChildren.apply(select, html);
    select.value = current;
  }
  function projectsFor(lists, client, offered) {
    if (!client) return offered;
    return offered.filter(function (p) {
      const owner = lists.projectClient[p];
      return p === '' || !owner || owner === client;
    });
  }
  function tasksFor(lists, project, offered) {
    if (!project) return offered;
    const own = offered.filter(function (t) { return t !== '' && lists.taskProject[t] === project; });
    if (!own.length) return offered;  // no tasks tied to this project: every task
    return offered.filter(function (t) {
      return t === '' || own.indexOf(t) >= 0 || !lists.taskProject[t];
    });
  }
  function fillRowSelects(keys, lists) {
    const client = keys.Client ? keys.Client.value : '';
    if (keys.Project) {
      fillSelect(keys.Project, projectsFor(lists, client, offeredItems(keys.Project)));
    }
    const project = keys.Project ? keys.Project.value : '';
    if (keys.Task) fillSelect(keys.Task, tasksFor(lists, project, offeredItems(keys.Task)));
  }

  // --- The row picker: one field that finds a client, project and task ---
  // The rows one can pick: each offered project with its client and each
  // task that fits it (a project without tasks of its own takes every
  // task). `offered` holds the offered ids of each kind; `names` their
  // names; `columns` the key columns the grid shows.
  function pickChoices(lists, names, offered, columns) {
    const name = function (kind, id) { return (names[kind] && names[kind][id]) || ''; };
    const choices = [];
    const add = function (client, project, task) {
      const keys = {};
      if (columns.Client) keys.Client = client;
      if (columns.Project) keys.Project = project;
      if (columns.Task) keys.Task = task;
      const codes = ['Client', 'Project', 'Task'].map(function (k) { return keys[k]; }).filter(Boolean);
      if (!codes.length) return;
      const said = [name('client', keys.Client), name('project', keys.Project), name('task', keys.Task)]
          .filter(Boolean);
      const text = codes.join(' · ') + (said.length ? ' — ' + said.join(' · ') : '');
      if (choices.some(function (c) { return c.text === text; })) return;
      choices.push({ keys: keys, text: text, search: text.toLowerCase() });
    };
    const projects = columns.Project ? offered.Project.filter(Boolean) : [''];
    projects.forEach(function (project) {
      const owner = lists.projectClient[project] || '';
      const client = offered.Client.indexOf(owner) >= 0 ? owner : '';
      const tasks = columns.Task ? tasksFor(lists, project, offered.Task).filter(Boolean) : [];
      if (!tasks.length) add(client, project, '');
      tasks.forEach(function (task) { add(client, project, task); });
    });
    if (!columns.Project) offered.Client.filter(Boolean).forEach(function (c) { add(c, '', ''); });
    return choices;
  }
  // The choices holding every word typed, those whose codes start with the
  // words first.
  function pickMatches(choices, query) {
    const words = query.toLowerCase().split(/\s+/).filter(Boolean);
    if (!words.length) return [];
    const found = choices.filter(function (c) {
      return words.every(function (w) { return c.search.indexOf(w) >= 0; });
    });
    const score = function (c) {
      const codes = c.search.split(' — ')[0].split(' · ');
      return words.filter(function (w) {
        return codes.some(function (code) { return code.indexOf(w) === 0; });
      }).length;
    };
    return found.map(function (c, i) { return { c: c, s: score(c), i: i }; })
        .sort(function (a, b) { return b.s - a.s || a.i - b.i; })
        .map(function (x) { return x.c; });
  }

  // --- Notices ---
  // Messages written while the grid was built stand just before its table;
  // they join the page's notice area.
  function gatherGridNotices(grid, area) {
    if (!grid || !area) return;
    const loose = [];
    for (let n = grid.parentElement.firstChild; n && n !== grid; n = n.nextSibling) loose.push(n);
    if (!loose.some(function (n) { return n.textContent.trim() !== ''; })) return;
    loose.forEach(function (n) { area.appendChild(n); });
  }
  function note(text, bad) {
    let flash = document.getElementById('ts-flash');
    if (!flash) {
      flash = document.createElement('div');
      flash.id = 'ts-flash';
      flash.setAttribute('role', 'status');
      document.getElementById('ts-form').insertAdjacentElement('beforebegin', flash);
    }
    flash.className = 'flash' + (bad ? ' flash-bad' : '');
    flash.textContent = text;
  }

  // The compact grid's rows each hold only their own item until their
  // select is filled here from its list; the lists come in a script of
  // their own (window.tsLists), which the browser keeps while they stay the
  // same.
  function fillLists(lists) {
    const made = {};
    function escape(s) {
      return s.replace(/&/g, '&amp;').replace(/</g, '&lt;');
    }
    document.querySelectorAll('select[data-list]').forEach(function (select) {
      const name = select.getAttribute('data-list');
      const items = lists[name];
      if (!items) return;
      if (!(name in made)) {
        made[name] = items.map(function (i) { return '<option>' + escape(i) + '</option>'; }).join('');
      }
      const value = select.value;
      select.innerHTML = made[name];
      select.value = value;
      if (select.selectedIndex < 0) {
        // A stored item the list no longer offers stays, selected.
        const kept = document.createElement('option');
        kept.textContent = value;
        select.appendChild(kept);
        kept.selected = true;
      }
    });
  }

  function init() {
    const sent = window.tsLists || {};
    fillLists(sent);
    const form = document.getElementById('ts-form');
    const grid = document.getElementById('ts-grid');
    const dateField = document.getElementById('ts-date');
    if (!form || !grid || !dateField) return;
    const noticeArea = document.getElementById('ts-notices');
    if (sent.notices && noticeArea) noticeArea.insertAdjacentHTML('beforeend', sent.notices);
    gatherGridNotices(grid, noticeArea);
    const dataNode = document.getElementById('ts-data');
    const data = dataNode ? JSON.parse(dataNode.textContent) : {};
    data.employees = sent.employees;
    const lists = { projectClient: sent.projectClient || {}, taskProject: sent.taskProject || {} };
    const separator = data.decimalSeparator || '.';
    const weekStart = parseIso(dateField.dataset.weekStart);
    let dirty = false;
    let leaving = false;

    // --- The grid's structure ---
    const tbody = grid.tBodies[0] || grid;
    const header = grid.rows[0];
    const totalsRow = Array.from(grid.rows).find(function (tr) {
      return tr.querySelector('input[name="D-1-t"]');
    });
    const firstData = grid.querySelector('input[name="D-1-0"]');
    const keyColumns = firstData ? Array.from(firstData.closest('tr').cells).filter(function (td) {
      return td.querySelector('select');
    }).length : 0;
    const rows = [];  // {tr, keys: {Client, Project, Task}, days: [input x7], comment}

    function describe(tr) {
      const row = { tr: tr, keys: {}, days: [], comment: null };
      tr.querySelectorAll('select, input').forEach(function (el) {
        let m = KEY_FIELD.exec(el.name);
        // A hidden column's key travels in a hidden input: not a choice.
        if (m) { if (el.tagName === 'SELECT') row.keys[m[1]] = el; return; }
        m = DAY_FIELD.exec(el.name);
        if (m) { row.days[+m[1] - 1] = el; return; }
        if (/^Comments-\d+$/.test(el.name)) row.comment = el;
      });
      return row;
    }

    // Header: dates under the day names, today, weekend and holidays marked.
    const weekendColumns = new Set();
    const holidayColumns = new Set();
    const holidays = data.holidays || {};
    const dayCells = header ? Array.from(header.cells).slice(keyColumns, keyColumns + 7) : [];
    if (weekStart) {
      const today = todayIso();
      dayCells.forEach(function (cell, i) {
        const day = addDays(weekStart, i);
        cell.classList.add('ts-day');
        const small = document.createElement('span');
        small.className = 'ts-daydate';
        small.textContent = dayMonth(day);
        cell.appendChild(small);
        if (iso(day) === today) cell.classList.add('ts-today');
        if (day.getUTCDay() === 0 || day.getUTCDay() === 6) weekendColumns.add(i);
        if (holidays[iso(day)]) {
          holidayColumns.add(i);
          cell.classList.add('ts-holiday');
          cell.title = holidays[iso(day)];
          const name = document.createElement('span');
          name.className = 'ts-holidayname';
          name.textContent = holidays[iso(day)];
          cell.appendChild(name);
        }
      });
      const last = addDays(weekStart, 6);
      document.getElementById('ts-range').textContent =
          dayMonth(weekStart) + ' – ' + dayMonth(last) + ' ' + last.getUTCFullYear();
    }

    // Every row gets a label cell first (shown on phones in place of the
    // key columns) and a total cell last.
    function decorate(tr, kind) {
      const label = document.createElement('td');
      label.className = 'ts-label';
      tr.insertBefore(label, tr.firstChild);
      Array.from(tr.cells).slice(1, 1 + keyColumns).forEach(function (td) {
        td.classList.add('ts-key');
      });
      const total = document.createElement('td');
      total.className = 'ts-rowtotal';
      tr.appendChild(total);
      if (kind === 'header') {
        // On a phone the labels open each row's choices: no search field there.
        label.innerHTML = '<span class="ts-wide">Find a row</span><span class="ts-narrow">Row</span>';
        total.textContent = 'Total';
      } else if (kind === 'totals') {
        label.textContent = 'Day total';
      }
      return label;
    }
    decorate(header, 'header');
    if (totalsRow) decorate(totalsRow, 'totals');

    function summary(row) {
      const parts = ['Client', 'Project', 'Task'].map(function (k) {
        return row.keys[k] ? row.keys[k].value : '';
      }).filter(Boolean);
      return parts.length ? parts.join(' · ') : 'Choose…';
    }

    function setUpRow(tr) {
      const row = describe(tr);
      const label = decorate(tr, 'data');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'ts-rowlabel';
      button.title = 'Change the row\'s choices';
      button.addEventListener('click', function () { openKeyEditor(row); });
      label.appendChild(button);
      row.label = button;
      row.pickBox = makePicker(row);
      label.insertBefore(row.pickBox, button);
      row.days.forEach(function (input, i) {
        input.inputMode = 'decimal';
        input.autocomplete = 'off';
        if (weekendColumns.has(i)) input.parentElement.classList.add('ts-weekend');
        if (holidayColumns.has(i)) input.parentElement.classList.add('ts-holiday');
      });
      if (row.keys.Client) {
        row.keys.Client.addEventListener('change', function () {
          fillRowSelects(row.keys, lists);
          refreshLabel(row);
        });
      }
      if (row.keys.Project) {
        row.keys.Project.addEventListener('change', function () {
          // A project tied to a client brings its client along.
          const owner = lists.projectClient[row.keys.Project.value];
          if (row.keys.Client && owner && !row.keys.Client.value &&
              offeredItems(row.keys.Client).indexOf(owner) >= 0) {
            row.keys.Client.value = owner;
          }
          fillRowSelects(row.keys, lists);
          refreshLabel(row);
        });
      }
      if (row.keys.Task) row.keys.Task.addEventListener('change', function () { refreshLabel(row); });
      fillRowSelects(row.keys, lists);
      refreshLabel(row);
      rows.push(row);
      return row;
    }
    // The label on a phone: the row's names on two lines (client and
    // project, then task), its codes in the tooltip.
    const names = sent.names || {};
    function nameOf(kind, id) { return id ? (names[kind] && names[kind][id]) || id : ''; }
    function refreshLabel(row) {
      const v = function (k) { return row.keys[k] ? row.keys[k].value : ''; };
      const lines = [[nameOf('client', v('Client')), nameOf('project', v('Project'))].filter(Boolean).join(' · '),
                     nameOf('task', v('Task'))].filter(Boolean);
      row.label.replaceChildren();
      (lines.length ? lines : ['Choose…']).forEach(function (text) {
        const line = document.createElement('span');
        line.className = 'ts-labelline';
        line.textContent = text;
        row.label.appendChild(line);
      });
      // The comment under the names, as a phone shows no comment column.
      if (row.comment && row.comment.type !== 'hidden' && row.comment.value.trim()) {
        const line = document.createElement('span');
        line.className = 'ts-labelnote';
        line.textContent = row.comment.value.trim();
        row.label.appendChild(line);
      }
      row.label.title = summary(row);
      const field = row.pickBox.firstChild;
      if (document.activeElement !== field) {
        const chosen = allChoices(row).find(function (c) {
          return ['Client', 'Project', 'Task'].every(function (k) { return !row.keys[k] || (c.keys[k] || '') === v(k); });
        });
        field.value = chosen ? chosen.text : (summary(row) === 'Choose…' ? '' : summary(row));
      }
    }

    // The picker of a row: typing narrows the choices, arrows move, Enter
    // takes one into the row's selects (which the form sends), Escape leaves.
    let choices = null;
    function allChoices(row) {
      if (!choices) {
        const offered = {};
        const columns = {};
        ['Client', 'Project', 'Task'].forEach(function (k) {
          columns[k] = !!row.keys[k];
          offered[k] = row.keys[k] ? offeredItems(row.keys[k]) : [];
        });
        choices = pickChoices(lists, names, offered, columns);
      }
      return choices;
    }
    let pickers = 0;
    function makePicker(row) {
      const box = document.createElement('div');
      box.className = 'ts-pick';
      const field = document.createElement('input');
      field.type = 'text';
      field.className = 'ts-pickfield';
      field.placeholder = 'Find client, project, task…';
      field.autocomplete = 'off';
      field.spellcheck = false;
      field.setAttribute('role', 'combobox');
      field.setAttribute('aria-autocomplete', 'list');
      field.setAttribute('aria-expanded', 'false');
      field.setAttribute('aria-label', 'Find the row\'s client, project and task');
      const list = document.createElement('ul');
      list.className = 'ts-picklist';
      list.id = 'ts-picklist-' + (pickers++);
      list.setAttribute('role', 'listbox');
      list.hidden = true;
      field.setAttribute('aria-controls', list.id);
      box.append(field, list);
      let shown = [];
      let active = -1;
      function close() {
        list.hidden = true;
        field.setAttribute('aria-expanded', 'false');
        field.removeAttribute('aria-activedescendant');
        active = -1;
      }
      function highlight(i) {
        active = i;
        Array.from(list.children).forEach(function (li, n) {
          li.setAttribute('aria-selected', n === i ? 'true' : 'false');
        });
        if (i >= 0) {
          field.setAttribute('aria-activedescendant', list.children[i].id);
          list.children[i].scrollIntoView({ block: 'nearest' });
        }
      }
      function render() {
        shown = pickMatches(allChoices(row), field.value).slice(0, 8);
        list.replaceChildren();
        if (!field.value.trim()) { close(); return; }
        shown.forEach(function (c, i) {
          const li = document.createElement('li');
          li.id = list.id + '-' + i;
          li.setAttribute('role', 'option');
          li.textContent = c.text;
          li.addEventListener('mousedown', function (e) { e.preventDefault(); pick(c); });
          list.appendChild(li);
        });
        if (!shown.length) {
          const li = document.createElement('li');
          li.className = 'ts-picknone';
          li.textContent = 'No client, project or task matches';
          list.appendChild(li);
        }
        list.hidden = false;
        field.setAttribute('aria-expanded', 'true');
        highlight(shown.length ? 0 : -1);
      }
      function pick(c) {
        ['Client', 'Project', 'Task'].forEach(function (k) { setKey(row.keys[k], c.keys[k] || ''); });
        fillRowSelects(row.keys, lists);
        close();
        field.value = c.text;
        refreshLabel(row);
        markDirty();
        recompute();
        if (!editor.open) move(row.days.find(function (d) { return !d.readOnly; }));
      }
      // Typing here is a search, not a change of the week.
      field.addEventListener('input', function (e) { e.stopPropagation(); render(); });
      field.addEventListener('change', function (e) { e.stopPropagation(); });
      field.addEventListener('focus', function () { field.select(); });
      field.addEventListener('blur', function () { close(); refreshLabel(row); });
      field.addEventListener('keydown', function (e) {
        if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
          e.preventDefault();
          if (list.hidden) { render(); return; }
          if (!shown.length) return;
          const step = e.key === 'ArrowDown' ? 1 : -1;
          highlight((active + step + shown.length) % shown.length);
        } else if (e.key === 'Enter') {
          e.preventDefault();  // never the form's Save
          if (!list.hidden && active >= 0) pick(shown[active]);
        } else if (e.key === 'Escape' && !list.hidden) {
          e.preventDefault();
          e.stopPropagation();  // the dialog stays open
          close();
        }
      });
      return box;
    }

    Array.from(grid.rows).forEach(function (tr) {
      if (tr !== header && tr !== totalsRow && tr.querySelector('input[name^="D-1-"]')) setUpRow(tr);
    });

    // --- Phone: the row's choices in a small dialog ---
    const editor = document.createElement('dialog');
    editor.className = 'ts-keyeditor';
    editor.innerHTML = '<form method="dialog"><div class="ts-keyfields"></div>' +
        '<button class="btn btn-primary" value="done">Done</button></form>';
    form.appendChild(editor);
    let editing = null;
    function openKeyEditor(row) {
      editing = row;
      const box = editor.querySelector('.ts-keyfields');
      box.appendChild(row.pickBox);
      ['Client', 'Project', 'Task'].forEach(function (k) {
        const select = row.keys[k];
        if (!select) return;
        select.homeCell = select.homeCell || select.parentElement;
        const caption = document.createElement('label');
        caption.textContent = header.cells[1 + ['Client', 'Project', 'Task'].filter(function (n) {
          return row.keys[n];
        }).indexOf(k)].textContent;
        caption.appendChild(select);
        box.appendChild(caption);
      });
      // The comment too: a phone shows no comment column.
      if (row.comment && row.comment.type !== 'hidden') {
        row.comment.homeCell = row.comment.homeCell || row.comment.parentElement;
        const caption = document.createElement('label');
        caption.textContent = 'Comment';
        caption.appendChild(row.comment);
        box.appendChild(caption);
      }
      editor.showModal();
    }
    editor.addEventListener('close', function () {
      if (!editing) return;
      ['Client', 'Project', 'Task'].forEach(function (k) {
        const select = editing.keys[k];
        if (select && select.homeCell) select.homeCell.appendChild(select);
      });
      if (editing.comment && editing.comment.homeCell) editing.comment.homeCell.appendChild(editing.comment);
      editing.label.parentElement.insertBefore(editing.pickBox, editing.label);
      editor.querySelector('.ts-keyfields').replaceChildren();
      refreshLabel(editing);
      editing = null;
    });
    // The editor's own form must not submit the timesheet; its fields stay
    // in the timesheet form through their cells.

    // --- Phone: one day at a time ---
    // Seven day buttons above the grid, each with its day's total; on a
    // narrow screen only the chosen day's cells show beside the row labels
    // and totals (CSS), so the grid fits without scrolling sideways. It is
    // the same form: the other days' cells are hidden, not removed, and the
    // form still sends the whole week. Wide screens never see the buttons.
    const dayColumn = function (tr, i) { return tr.cells[1 + keyColumns + i]; };
    const commentColumn = 1 + keyColumns + 7;
    const dayPick = document.createElement('div');
    dayPick.className = 'ts-daypick';
    dayPick.setAttribute('role', 'tablist');
    dayPick.setAttribute('aria-label', 'Day');
    const dayButtons = dayCells.map(function (cell, i) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'ts-daybtn';
      b.setAttribute('role', 'tab');
      b.dataset.day = String(i + 1);
      const name = document.createElement('span');
      name.className = 'ts-dayname';
      name.textContent = dayName(i);
      const date = document.createElement('span');
      date.className = 'ts-daynum';
      date.textContent = weekStart ? String(addDays(weekStart, i).getUTCDate()) : '';
      const total = document.createElement('span');
      total.className = 'ts-daysum';
      b.append(name, date, total);
      ['ts-today', 'ts-holiday'].forEach(function (c) { b.classList.toggle(c, cell.classList.contains(c)); });
      if (weekendColumns.has(i)) b.classList.add('ts-weekend');
      if (cell.title) b.title = cell.title;
      b.addEventListener('click', function () { chooseDay(i); });
      dayPick.appendChild(b);
      return b;
    });
    dayPick.addEventListener('keydown', function (e) {
      const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
      if (!step) return;
      e.preventDefault();
      chooseDay((shownDay + step + 7) % 7);
      dayButtons[shownDay].focus();
    });
    let shownDay = 0;
    const dayKey = 'horalog-ts-day';
    function chooseDay(i) {
      if (i < 0 || i > 6 || !dayButtons.length) return;
      shownDay = i;
      Array.from(grid.rows).forEach(function (tr) {
        for (let d = 0; d < 7; ++d) {
          const cell = dayColumn(tr, d);
          if (cell) cell.classList.toggle('ts-offday', d !== i);
        }
      });
      dayButtons.forEach(function (b, d) {
        b.setAttribute('aria-selected', d === i ? 'true' : 'false');
        b.tabIndex = d === i ? 0 : -1;
      });
      try {
        sessionStorage.setItem(dayKey, dateField.dataset.weekStart + ' ' + i);
      } catch (err) { /* storage off: the day is not kept over a reload */ }
    }
    // A day cell is brought into view (its day chosen) before it gets focus.
    function focusCell(input) {
      const m = DAY_FIELD.exec(input.name || '');
      if (m) chooseDay(+m[1] - 1);
      input.focus();
    }
    if (dayButtons.length === 7) {
      grid.classList.add('ts-byday');
      Array.from(grid.rows).forEach(function (tr) {
        if (tr.cells[commentColumn] && tr.cells[commentColumn] !== tr.lastElementChild) {
          tr.cells[commentColumn].classList.add('ts-comment');
        }
      });
      // Before the fieldset that locks an approved week: its days can still be shown.
      (grid.closest('.ts-lock') || grid.closest('.ts-grid-wrap')).insertAdjacentElement('beforebegin', dayPick);
      // The day chosen before a save or reload of this week, else today, else the first.
      let first = dayCells.findIndex(function (c) { return c.classList.contains('ts-today'); });
      try {
        const kept = (sessionStorage.getItem(dayKey) || '').split(' ');
        if (kept[0] === dateField.dataset.weekStart && /^[0-6]$/.test(kept[1])) first = +kept[1];
      } catch (err) { /* storage off */ }
      chooseDay(Math.max(first, 0));
    }

    // --- Checks and totals ---
    const check = document.getElementById('ts-check');
    const weekTotal = document.getElementById('ts-weektotal');
    const hoursPerWeek = +data.hoursPerWeek || 0;

    function markCell(input, result) {
      input.classList.toggle('ts-bad', !!result.error);
      input.classList.toggle('ts-high', !result.error && !!result.high);
      input.classList.toggle('ts-note', !result.error && !!result.note);
      if (result.error) input.setAttribute('aria-invalid', 'true');
      else input.removeAttribute('aria-invalid');
      input.title = result.error || result.note || (result.high ? 'More than 18 hours' : '');
    }
    function cellHours(input) { return readHours(input.value, separator, input.defaultValue); }

    function recompute() {
      const perDay = [0, 0, 0, 0, 0, 0, 0];
      const badDay = [false, false, false, false, false, false, false];
      let week = 0;
      let corrections = 0;
      let onHolidays = 0;
      rows.forEach(function (row) {
        let sum = 0;
        row.days.forEach(function (input, i) {
          const r = cellHours(input);
          markCell(input, r);
          if (r.error) { badDay[i] = true; return; }
          if (r.note) corrections += r.value;
          perDay[i] += r.value;
          if (holidayColumns.has(i)) onHolidays += r.value;
          sum += r.value;
        });
        row.tr.lastElementChild.textContent = sum ? show(sum) : '';
        week += sum;
      });
      for (let day = 1; day <= 7; ++day) {
        const box = form.elements['D-' + day + '-t'];
        if (box) {
          box.value = perDay[day - 1] ? show(perDay[day - 1]) : '';
          box.classList.toggle('ts-over', perDay[day - 1] > 24);
        }
      }
      dayButtons.forEach(function (b, i) {
        b.lastChild.textContent = perDay[i] ? show(perDay[i]) : '–';
        b.classList.toggle('ts-daybad', badDay[i]);
        b.classList.toggle('ts-over', perDay[i] > 24);
      });
      if (totalsRow) totalsRow.lastElementChild.textContent = show(week);
      let text = 'Week total ' + show(week) + ' h';
      if (hoursPerWeek > 0) {
        text += ' of ' + show(hoursPerWeek) + ' h';
        if (week > hoursPerWeek) text += ' · ' + show(week - hoursPerWeek) + ' h overtime';
        else if (week < hoursPerWeek) text += ' · ' + show(hoursPerWeek - week) + ' h to go';
      }
      if (onHolidays) text += ' · ' + show(onHolidays) + ' h on holidays';
      if (corrections) text += ' · includes corrections of ' + show(corrections) + ' h';
      weekTotal.textContent = text;
      weekTotal.classList.toggle('ts-overtime', hoursPerWeek > 0 && week > hoursPerWeek);
    }

    function dayName(i) {
      return dayCells[i] ? dayCells[i].firstChild.textContent.trim() : 'day ' + (i + 1);
    }
    // The cells that do not read as hours, with their reasons.
    function problems() {
      const found = [];
      rows.forEach(function (row, r) {
        row.days.forEach(function (input, i) {
          const result = cellHours(input);
          if (result.error) {
            found.push({ input: input, text: dayName(i) + ', row ' + (r + 1) + ': “' + input.value.trim() +
                '” – ' + result.error });
          }
        });
      });
      return found;
    }
    // What is worth a question before Save: cells over 18 hours, and rows
    // with hours that leave out a column the division asks for (a hint;
    // the server saves them all the same).
    const forced = Array.isArray(data.force) ? data.force : [];
    function warnings() {
      const found = [];
      rows.forEach(function (row, r) {
        let hours = false;
        row.days.forEach(function (input, i) {
          const result = cellHours(input);
          if (!result.error && result.value) hours = true;
          if (!result.error && result.high) {
            found.push({ input: input, high: true, text: dayName(i) + ', row ' + (r + 1) + ': ' +
                show(result.value) + ' hours' });
          }
        });
        if (!hours) return;
        forced.forEach(function (k) {
          const select = row.keys[k];
          if (select && !select.value) {
            found.push({ input: row.label, text: 'Row ' + (r + 1) + ' has hours but no ' + k.toLowerCase() +
                ' – your division asks for one' });
          }
        });
      });
      return found;
    }
    // A question with Yes and No; `yes` runs on Yes.
    function ask(question, items, yes, no) {
      const dialog = document.createElement('dialog');
      dialog.className = 'ts-ask';
      dialog.innerHTML = '<form method="dialog"><p><strong></strong></p><ul></ul><div class="ts-ask-buttons">' +
          '<button class="btn btn-primary" value="yes">Yes</button> ' +
          '<button class="btn" value="no">No</button></div></form>';
      dialog.querySelector('strong').textContent = question;
      items.forEach(function (text) {
        const li = document.createElement('li');
        li.textContent = text;
        dialog.querySelector('ul').appendChild(li);
      });
      document.body.appendChild(dialog);
      dialog.addEventListener('close', function () {
        dialog.remove();
        if (dialog.returnValue === 'yes') yes(); else if (no) no();
      });
      dialog.showModal();
    }

    function showProblems(found) {
      if (!found.length) { check.hidden = true; check.textContent = ''; return; }
      check.hidden = false;
      check.textContent = '';
      const head = document.createElement('strong');
      head.textContent = found.length === 1 ? 'One cell needs fixing before the week can be saved:'
          : found.length + ' cells need fixing before the week can be saved:';
      check.appendChild(head);
      const list = document.createElement('ul');
      found.forEach(function (p) {
        const li = document.createElement('li');
        // Each names its cell and brings it into view (its day, on a phone).
        const link = document.createElement('a');
        link.href = '#';
        link.textContent = p.text;
        link.addEventListener('click', function (e) { e.preventDefault(); focusCell(p.input); });
        li.appendChild(link);
        list.appendChild(li);
      });
      check.appendChild(list);
    }

    const dirtyNote = document.getElementById('ts-dirty');
    function markDirty() { dirty = true; dirtyNote.hidden = false; }
    grid.addEventListener('input', function (e) {
      if (DAY_FIELD.test(e.target.name)) {
        recompute();
        if (!check.hidden) showProblems(problems());
      }
      markDirty();
    });
    grid.addEventListener('change', markDirty);

    // --- Keyboard: arrows and Enter move between day cells; typing replaces ---
    function dayAt(r, i) { return rows[r] && rows[r].days[i]; }
    function move(target) {
      if (!target) return false;
      focusCell(target);
      target.select();
      return true;
    }
    grid.addEventListener('focusin', function (e) {
      if (DAY_FIELD.test(e.target.name)) e.target.select();
    });
    grid.addEventListener('keydown', function (e) {
      const m = DAY_FIELD.exec(e.target.name || '');
      if (!m || e.altKey || e.ctrlKey || e.metaKey) return;
      const input = e.target;
      const r = rows.findIndex(function (row) { return row.tr === input.closest('tr'); });
      const i = +m[1] - 1;
      const whole = input.selectionStart === 0 && input.selectionEnd === input.value.length;
      let moved = false;
      if (e.key === 'ArrowUp') moved = move(dayAt(r - 1, i));
      else if (e.key === 'ArrowDown') moved = move(dayAt(r + 1, i));
      else if (e.key === 'Enter') moved = move(dayAt(e.shiftKey ? r - 1 : r + 1, i)) || true;
      else if (e.key === 'ArrowLeft' && (whole || input.selectionStart === 0)) moved = move(dayAt(r, i - 1));
      else if (e.key === 'ArrowRight' && (whole || input.selectionEnd === input.value.length)) {
        moved = move(dayAt(r, i + 1));
      }
      if (moved) e.preventDefault();
    });

    // --- Rows on demand ---
    function addRow() {
      const last = rows[rows.length - 1];
      const n = rows.length;
      const tr = last.tr.cloneNode(true);
      tr.firstElementChild.remove();  // the label cell; made again
      tr.lastElementChild.remove();   // the total cell
      tr.querySelectorAll('select, input').forEach(function (el) {
        el.name = el.name.replace(/-\d+$/, '-' + n);
        el.classList.remove('ts-bad', 'ts-high', 'ts-note');
        el.removeAttribute('aria-invalid');
        el.title = '';
        if (el.tagName === 'SELECT') {
          const source = last.keys[el.name.split('-')[0]];
          el.offered = offeredItems(source);
          el.replaceChildren();
          fillSelect(el, el.offered);
          el.value = '';
        } else {
          el.defaultValue = '';  // nothing of the copied row counts as stored
          el.value = '';
        }
      });
      tbody.insertBefore(tr, totalsRow || null);
      return setUpRow(tr);
    }
    function rowIsEmpty(row) {
      return ['Client', 'Project', 'Task'].every(function (k) { return !row.keys[k] || !row.keys[k].value; }) &&
          (!row.comment || !row.comment.value.trim()) &&
          row.days.every(function (d) { return !d.value.trim(); });
    }
    function setKey(select, value) {
      if (!select) return;
      offeredItems(select);
      if (!Array.from(select.options).some(function (o) { return o.value === value; })) {
        const o = document.createElement('option');
        o.value = value;
        o.textContent = value;
        select.appendChild(o);
      }
      select.value = value;
    }

    const tools = document.getElementById('ts-rowtools');
    tools.hidden = false;
    document.getElementById('ts-addrow').addEventListener('click', function () {
      const row = addRow();
      markDirty();
      recompute();
      const first = row.keys.Client || row.keys.Project || row.keys.Task || row.days[0];
      // A phone shows no key columns: the new row's choices open in their dialog.
      if (first && !first.getClientRects().length && first !== row.days[0]) openKeyEditor(row);
      else if (first) focusCell(first);
    });

    document.getElementById('ts-copyweek').addEventListener('click', async function () {
      if (!weekStart) return;
      const previous = addDays(weekStart, -7);
      const params = new URLSearchParams({ Page: 'TSheet', Submit: 'load', TSDate: iso(previous) });
      const billing = form.querySelector('input[name=BillingType]:checked');
      if (billing) params.set('BillingType', billing.value);
      const employee = form.querySelector('select[name=EmployeeID]');
      if (employee) params.set('EmployeeID', employee.value);
      let copied = 0;
      try {
        const response = await fetch('HoralogWeb.exe?' + params, { credentials: 'same-origin' });
        if (!response.ok) throw new Error('status ' + response.status);
        const doc = new DOMParser().parseFromString(await response.text(), 'text/html');
        const value = function (name) {
          const el = doc.querySelector('[name="' + name + '"]');
          if (!el) return '';
          if (el.tagName === 'SELECT') {
            const chosen = el.querySelector('option[selected]');
            return chosen ? chosen.textContent : '';
          }
          return el.getAttribute('value') || '';
        };
        // A row that this week has already (same choices and comment) is not copied again.
        const keyOf = function (client, project, task, comment) {
          return [client, project, task, comment.trim()].join('\u001f');
        };
        const have = new Set(rows.filter(function (row) { return !rowIsEmpty(row); }).map(function (row) {
          const v = function (k) { return row.keys[k] ? row.keys[k].value : ''; };
          return keyOf(v('Client'), v('Project'), v('Task'), row.comment ? row.comment.value : '');
        }));
        for (let r = 0; doc.querySelector('[name="D-1-' + r + '"]'); ++r) {
          const keys = { Client: value('Client-' + r), Project: value('Project-' + r), Task: value('Task-' + r) };
          const comment = value('Comments-' + r);
          const key = keyOf(keys.Client, keys.Project, keys.Task, comment);
          if ((!keys.Client && !keys.Project && !keys.Task && !comment) || have.has(key)) continue;
          have.add(key);
          const row = rows.find(rowIsEmpty) || addRow();
          ['Client', 'Project', 'Task'].forEach(function (k) { setKey(row.keys[k], keys[k]); });
          if (row.comment) row.comment.value = comment;
          fillRowSelects(row.keys, lists);
          refreshLabel(row);
          ++copied;
        }
      } catch (err) {
        note('Last week\'s rows could not be read (' + err.message + ').', true);
        return;
      }
      if (copied) {
        markDirty();
        recompute();
        note('Copied ' + copied + (copied === 1 ? ' row' : ' rows') + ' from the week of ' +
             dayMonth(previous) + '. Save to keep them.', false);
      } else {
        note('Nothing to copy: the week of ' + dayMonth(previous) + ' has no rows that are not here already.', false);
      }
    });

    recompute();

    // --- The employee chooser: names with ids, the manager's own entry marked ---
    const employee = form.querySelector('select[name=EmployeeID]');
    if (employee && data.employees) {
      Array.from(employee.options).forEach(function (o) {
        const id = o.value;
        o.value = id;  // the id is what the form sends, whatever the text shows
        const name = data.employees[id];
        o.textContent = (name ? name + ' (' + id + ')' : id) + (id === data.login ? ' – you' : '');
      });
    }

    function mayDiscard() {
      return !dirty || window.confirm('You have unsaved changes in this week. Discard them?');
    }

    // --- Week navigation: shift or reset the date, then load ---
    form.querySelectorAll('.ts-nav').forEach(function (button) {
      button.addEventListener('click', function (e) {
        if (!mayDiscard()) { e.preventDefault(); return; }
        const base = weekStart || parseIso(dateField.value);
        if (button.dataset.today) dateField.value = todayIso();
        else if (base) dateField.value = iso(addDays(base, +button.dataset.shift));
        leaving = true;
      });
    });

    // Controls that choose what the grid shows reload it at once, so Save
    // and the approval buttons always act on the week on screen.
    const loadButton = document.getElementById('ts-load');
    function reloadOnChange(control, revert) {
      control.addEventListener('change', function () {
        if (!mayDiscard()) { revert(); return; }
        leaving = true;
        form.requestSubmit(loadButton);
      });
    }
    // The date field: a date picked from the calendar loads at once, while a
    // date typed segment by segment passes through valid dates on the way
    // (typing the year 2025 goes by 0002), so it loads on Enter or when the
    // field is left.
    const shownDate = dateField.value;
    let typedDate = false;
    function loadTypedDate() {
      typedDate = false;
      if (dateField.value === shownDate || !parseIso(dateField.value)) return;
      if (!mayDiscard()) { dateField.value = shownDate; return; }
      leaving = true;
      form.requestSubmit(loadButton);
    }
    dateField.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') {
        // Not the form's default Save, which would store this grid under the typed week.
        e.preventDefault();
        loadTypedDate();
      } else if (e.key !== 'Tab' && e.key !== 'Shift') {
        typedDate = true;
      }
    });
    dateField.addEventListener('blur', function (e) {
      // Leaving the field for Save, Submit or an approval button: that
      // button acts on the week on screen, nothing loads.
      const next = e.relatedTarget;
      if (next && next.form === form && next.type === 'submit' && next.value !== 'load') {
        typedDate = false;
        return;
      }
      if (typedDate) loadTypedDate();
    });
    dateField.addEventListener('change', function () {
      if (typedDate || !parseIso(dateField.value)) return;
      if (!mayDiscard()) { dateField.value = shownDate; return; }
      leaving = true;
      form.requestSubmit(loadButton);
    });
    const billing = Array.from(form.querySelectorAll('input[name=BillingType]'));
    const shownBilling = billing.find(function (b) { return b.checked; });
    billing.forEach(function (b) {
      reloadOnChange(b, function () { if (shownBilling) shownBilling.checked = true; });
    });
    if (employee) {
      const shownEmployee = employee.value;
      reloadOnChange(employee, function () { employee.value = shownEmployee; });
    }

    // --- Save, submit, approve, reject ---
    let askedAbout = false;  // the questions before Save were answered Yes
    form.addEventListener('submit', function (e) {
      const button = e.submitter;
      const action = button ? button.value : 'save';
      // Save, submit, approve and reject act on the week on screen, whatever
      // has been typed into the date field since it was loaded.
      if (action !== 'load' && dateField.value !== dateField.dataset.weekStart) {
        dateField.value = dateField.dataset.weekStart;
      }
      // Submit with unsaved changes saves them first, then submits.
      const saving = action === 'save' || action === 'savesubmit' || (action === 'submit' && dirty);
      if (saving) {
        const found = problems();
        showProblems(found);
        if (found.length) {
          e.preventDefault();
          focusCell(found[0].input);
          return;
        }
        const doubts = warnings();
        if (doubts.length && !askedAbout) {
          e.preventDefault();
          const high = doubts.some(function (d) { return d.high; });
          ask(high ? 'Are you sure you want to bill over 18 hours a day?' : 'Save the week as it is?',
              doubts.map(function (d) { return d.text; }),
              function () { askedAbout = true; form.requestSubmit(button); askedAbout = false; },
              function () { focusCell(doubts[0].input); });
          return;
        }
        // The server reads the regional decimal form; typed "1:30", "8h"
        // or "90m" go as that.
        rows.forEach(function (row) {
          row.days.forEach(function (input) { input.value = sentHours(input.value, separator); });
        });
        if (action === 'submit') button.value = 'savesubmit';
      }
      if ((action === 'approve' || action === 'reject') &&
          !window.confirm((action === 'approve' ? 'Approve' : 'Reject') + ' this timesheet?' +
                          (dirty ? ' Unsaved changes on this page will be lost.' : ''))) {
        e.preventDefault();
        return;
      }
      leaving = true;
    });

    // A refused save shows the typed entries again: they are not saved yet.
    if (document.querySelector('#ts-flash.flash-bad')) markDirty();

    window.addEventListener('beforeunload', function (e) {
      if (dirty && !leaving) { e.preventDefault(); e.returnValue = ''; }
    });
  }

  // DOMContentLoaded comes after every deferred script, the lists' too.
  if (document.readyState === 'complete') init();
  else document.addEventListener('DOMContentLoaded', init);
})();
