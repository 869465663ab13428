// Quick period choices of the reports page: they fill the two date fields.
(function () {
  'use strict';
  function iso(d) {
    const m = d.getMonth() + 1, day = d.getDate();
    return d.getFullYear() + '-' + (m < 10 ? '0' : '') + m + '-' + (day < 10 ? '0' : '') + day;
  }
  function parse(text) {
    const p = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text || '');
    return p ? new Date(+p[1], +p[2] - 1, +p[3]) : null;
  }
  const from = document.getElementById('rp-from'), to = document.getElementById('rp-to');
  // The page's default period is the current week as the settings define it.
  const weekStart = parse(from.value) || new Date();
  const today = new Date();
  const choices = {
    'this-week': () => [weekStart, 0],
    'last-week': () => [new Date(weekStart.getFullYear(), weekStart.getMonth(), weekStart.getDate() - 7), 0],
    'this-month': () => [new Date(today.getFullYear(), today.getMonth(), 1), 1],
    'last-month': () => [new Date(today.getFullYear(), today.getMonth() - 1, 1), 1],
  };
  document.querySelectorAll('[data-period]').forEach(function (button) {
    button.addEventListener('click', function () {
      const [start, month] = choices[button.dataset.period]();
      const end = month ? new Date(start.getFullYear(), start.getMonth() + 1, 0)
                        : new Date(start.getFullYear(), start.getMonth(), start.getDate() + 6);
      from.value = iso(start);
      to.value = iso(end);
    });
  });
})();

// Invoice reports: a client is required (unless an invoice is printed again
// by its number), and a template's own status choice is preselected.
(function () {
  'use strict';
  const client = document.getElementById('rp-client');
  const status = document.getElementById('rp-status');
  const number = document.getElementById('rp-invoice-number');
  const radios = document.querySelectorAll('input[name="Report"]');
  let presetStatus = null;  // the value this script chose, while untouched
  function update() {
    const chosen = document.querySelector('input[name="Report"]:checked');
    const invoice = !!(chosen && chosen.hasAttribute('data-invoice'));
    if (client) client.required = invoice && !(number && number.value.trim());
    if (!status) return;
    const wanted = chosen && chosen.getAttribute('data-status');
    if (wanted) {
      if (presetStatus === null || status.value === presetStatus) {
        status.value = wanted;
        presetStatus = wanted;
      }
    } else if (presetStatus !== null && status.value === presetStatus) {
      status.value = '';
      presetStatus = null;
    }
  }
  radios.forEach(function (r) { r.addEventListener('change', update); });
  if (number) number.addEventListener('input', update);
  if (status) status.addEventListener('change', function () { presetStatus = null; });
  update();
})();
