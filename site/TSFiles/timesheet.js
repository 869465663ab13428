// The weekly timesheet page: totals per day and per row, week navigation,
// reloading when the week, billing type or employee changes, and a guard
// against losing unsaved hours. Plain script, no framework; the page works
// without it (the "Show" button reloads).
(function () {
  'use strict';
  document.documentElement.classList.add('js');

  const DAY_FIELD = /^D-([1-7])-(\d+)$/;
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

  // Dates as UTC midnights, so adding days never meets a clock change.
  function parseIso(text) {
    const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(text || '');
    return m ? new Date(Date.UTC(+m[1], m[2] - 1, +m[3])) : null;
  }
  function iso(date) {
    return date.toISOString().slice(0, 10);
  }
  function addDays(date, days) {
    return new Date(date.getTime() + days * 86400000);
  }
  function todayIso() {
    const now = new Date();
    return iso(new Date(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate())));
  }

  // The first number in a cell, read as the server reads it: leading text
  // skipped, a sign only first, one decimal point. NaN for a lone sign or
  // point, which the server refuses.
  function cellHours(text) {
    const s = text.trim();
    const start = s.search(/[0-9.\-]/);
    if (start < 0) return 0;
    const m = /^-?\d*(\.\d*)?/.exec(s.slice(start));
    const taken = m ? m[0] : '';
    if (taken === '' ) return 0;
    if (taken === '-' || taken === '.' || taken === '-.') return NaN;
    return parseFloat(taken);
  }
  function show(n) {
    return String(Math.round(n * 100) / 100);
  }

  // Moves the nodes before `stop` inside `parent` into one notice box placed
  // where `place` says; nothing when they hold no text.
  function wrapLoose(parent, stop, place) {
    if (!parent || !stop) return;
    const loose = [];
    for (let n = parent.firstChild; n && n !== stop; n = n.nextSibling) loose.push(n);
    if (!loose.some(function (n) { return n.textContent.trim() !== ''; })) return;
    const box = document.createElement('div');
    box.className = 'ts-notice';
    box.setAttribute('role', 'alert');
    loose.forEach(function (n) { box.appendChild(n); });
    place(box);
  }

  // Messages written ahead of the page end up as loose nodes at the start
  // of the body; those written while the grid was built stand just before
  // its table. Both become visible notices.
  function gatherNotices() {
    const bar = document.querySelector('body > header.topbar');
    wrapLoose(document.body, bar, function (box) { bar.insertAdjacentElement('afterend', box); });
    const grid = document.getElementById('ts-grid');
    if (grid) {
      wrapLoose(grid.parentElement, grid, function (box) {
        grid.insertAdjacentElement('beforebegin', box);
      });
    }
  }

  function init() {
    gatherNotices();
    const form = document.getElementById('ts-form');
    const grid = document.getElementById('ts-grid');
    const dateField = document.getElementById('ts-date');
    if (!form || !grid || !dateField) return;
    const weekStart = parseIso(dateField.dataset.weekStart);
    let dirty = false;
    let leaving = false;

    // --- Header: dates under the day names, today and weekend marked ---
    const rows = Array.from(grid.rows);
    const header = rows[0];
    const dayCells = header ? Array.from(header.cells).filter(function (c) {
      return /^(Su|Mo|Tu|We|Th|Fr|Sa)$/.test(c.textContent.trim());
    }) : [];
    const weekendColumns = new Set();
    if (weekStart) {
      const today = todayIso();
      dayCells.forEach(function (cell, i) {
        const day = addDays(weekStart, i);
        cell.classList.add('ts-day');
        const small = document.createElement('span');
        small.className = 'ts-daydate';
        small.textContent = day.getUTCDate() + ' ' + MONTHS[day.getUTCMonth()];
        cell.appendChild(small);
        if (iso(day) === today) cell.classList.add('ts-today');
        if (day.getUTCDay() === 0 || day.getUTCDay() === 6) weekendColumns.add(i + 1);
      });
      const last = addDays(weekStart, 6);
      document.getElementById('ts-range').textContent =
          weekStart.getUTCDate() + ' ' + MONTHS[weekStart.getUTCMonth()] + ' – ' +
          last.getUTCDate() + ' ' + MONTHS[last.getUTCMonth()] + ' ' + last.getUTCFullYear();
    }

    // --- Totals: one extra cell per row, the "-t" boxes per day ---
    const dayInputs = [];  // {input, day, row}
    rows.forEach(function (tr, r) {
      const td = document.createElement('td');
      td.className = 'ts-rowtotal';
      if (r === 0) td.textContent = 'Total';
      tr.appendChild(td);
      Array.from(tr.querySelectorAll('input')).forEach(function (input) {
        const m = DAY_FIELD.exec(input.name);
        if (!m) return;
        dayInputs.push({ input: input, day: +m[1], row: tr });
        input.inputMode = 'decimal';
        input.autocomplete = 'off';
        if (weekendColumns.has(+m[1])) input.parentElement.classList.add('ts-weekend');
      });
    });

    function recompute() {
      const perDay = [0, 0, 0, 0, 0, 0, 0, 0];
      const perRow = new Map();
      dayInputs.forEach(function (d) {
        const h = cellHours(d.input.value);
        d.input.classList.toggle('ts-bad', isNaN(h) || h > 24);
        d.input.classList.toggle('ts-high', h > 18 && h <= 24);
        d.input.title = isNaN(h) ? 'Not a number' :
            h > 24 ? 'More than 24 hours: saved as 24' :
            h > 18 ? 'More than 18 hours' : '';
        if (isNaN(h)) return;
        perDay[d.day] += h;
        perRow.set(d.row, (perRow.get(d.row) || 0) + h);
      });
      let week = 0;
      for (let day = 1; day <= 7; ++day) {
        const box = form.elements['D-' + day + '-t'];
        if (box) box.value = perDay[day] ? show(perDay[day]) : '';
        week += perDay[day];
      }
      rows.forEach(function (tr, r) {
        if (r === 0) return;
        const cell = tr.lastElementChild;
        if (r === rows.length - 1) cell.textContent = show(week);
        else cell.textContent = perRow.get(tr) ? show(perRow.get(tr)) : '';
      });
    }
    recompute();

    const dirtyNote = document.getElementById('ts-dirty');
    grid.addEventListener('input', function (e) {
      if (DAY_FIELD.test(e.target.name)) recompute();
      dirty = true;
      dirtyNote.hidden = false;
    });
    grid.addEventListener('change', function () {
      dirty = true;
      dirtyNote.hidden = false;
    });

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
    dateField.addEventListener('blur', function () { if (typedDate) loadTypedDate(); });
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
    const employee = form.querySelector('select[name=EmployeeID]');
    if (employee) {
      const shownEmployee = employee.value;
      reloadOnChange(employee, function () { employee.value = shownEmployee; });
    }

    // --- Submit, approve, reject: confirm what would be lost or changed ---
    form.addEventListener('submit', function (e) {
      const button = e.submitter;
      const action = button ? button.value : 'save';
      // Save, submit, approve and reject act on the week on screen, whatever
      // has been typed into the date field since it was loaded.
      if (action !== 'load' && dateField.value !== dateField.dataset.weekStart) {
        dateField.value = dateField.dataset.weekStart;
      }
      if (action === 'submit' && dirty &&
          !window.confirm('Your latest changes are not saved. Submit the week as last saved?')) {
        e.preventDefault();
        return;
      }
      if ((action === 'approve' || action === 'reject') &&
          !window.confirm((action === 'approve' ? 'Approve' : 'Reject') + ' this timesheet?' +
                          (dirty ? ' Unsaved changes on this page will be lost.' : ''))) {
        e.preventDefault();
        return;
      }
      leaving = true;
    });

    window.addEventListener('beforeunload', function (e) {
      if (dirty && !leaving) { e.preventDefault(); e.returnValue = ''; }
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
