#!/usr/bin/env python3
"""Writes the shipped report templates (site/TSReports/*.fr3).

The templates are ordinary report-designer files; this script is simply how
ours are made, so that their look stays consistent. Run it after a change and
commit the .fr3 files it writes.
"""
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "site", "TSReports")

NAVY = 6697728      # BGR of #343366-ish dark blue
LIGHT = 16248815    # BGR of #efefff-ish pale fill
GREY = 13421772
NONE = 536870911


def esc(text):
    return (text.replace("&", "&#38;").replace('"', "&#34;").replace("<", "&#60;")
            .replace(">", "&#62;").replace("\n", "&#13;&#10;"))


class Band:
    def __init__(self, kind, name, top, height, **attrs):
        self.kind, self.name, self.top, self.height, self.attrs = kind, name, top, height, attrs
        self.objects = []

    def memo(self, left, top, width, height, text, bold=False, size=10, align="haLeft",
             color=0, fill=None, frame=0, italic=False, name=None):
        style = (1 if bold else 0) | (2 if italic else 0)
        a = dict(Left=left, Top=top, Width=width, Height=height, Text=text,
                 **{"Font.Name": "Arial", "Font.Height": -round(size * 96 / 72),
                    "Font.Style": style, "Font.Color": color, "HAlign": align,
                    "VAlign": "vaCenter"})
        if fill is not None:
            a["Fill.BackColor"] = fill
        if frame:
            a["Frame.Typ"] = frame
            a["Frame.Color"] = GREY
        self.objects.append(("TfrxMemoView", name or "Memo%d" % id(a), a))
        return self

    def line(self, left, top, width, color=NAVY, width_px=1):
        self.objects.append(("TfrxLineView", "Line%d" % len(self.objects),
                             {"Left": left, "Top": top, "Width": width, "Height": 0,
                              "Frame.Typ": 4, "Frame.Color": color, "Frame.Width": width_px}))
        return self

    def raw(self, tag, name, attrs, inner=""):
        self.objects.append((tag, name, attrs, inner))
        return self

    def xml(self, page_width):
        a = {"Name": self.name, "Left": 0, "Top": self.top, "Width": page_width,
             "Height": self.height}
        a.update(self.attrs)
        out = "    <Tfrx%s %s>\n" % (self.kind, attrs_xml(a))
        for i, obj in enumerate(self.objects):
            tag, name, attrs = obj[0], obj[1], obj[2]
            inner = obj[3] if len(obj) > 3 else ""
            attrs = dict(attrs)
            attrs = {"Name": "%s_%d" % (self.name, i), **attrs}
            if inner:
                out += "      <%s %s>%s</%s>\n" % (tag, attrs_xml(attrs), inner, tag)
            else:
                out += "      <%s %s/>\n" % (tag, attrs_xml(attrs))
        return out + "    </Tfrx%s>\n" % self.kind


def attrs_xml(a):
    return " ".join('%s="%s"' % (k, esc(str(v))) for k, v in a.items())


def report(filename, title, description, variables, bands, landscape=False, title_child=None):
    width_mm, height_mm = (297, 210) if landscape else (210, 297)
    page_width = round((width_mm - 20) * 96 / 25.4)
    xml = '<?xml version="1.0" encoding="utf-8" standalone="no"?>\n'
    xml += '<TfrxReport Version="6.0" ScriptLanguage="PascalScript">\n'
    xml += '  <Datasets>\n    <item DataSet="frxDBDataset1" DataSetName="frxDBDataset1"/>\n'
    xml += '    <item DataSet="frxDBDataset2" DataSetName="frxDBDataset2"/>\n  </Datasets>\n'
    xml += '  <Variables>\n    <item Name=" Horalog"/>\n'
    xml += '    <item Name="Description" Value="%s"/>\n' % esc(description)
    for name, value in variables:
        xml += '    <item Name="%s" Value="%s"/>\n' % (name, esc(value))
    for name in ("varFilters", "varCurrencyStr", "varSystemDate", "varDateTime"):
        xml += '    <item Name="%s" Value="&#39;&#39;"/>\n' % name
    xml += '  </Variables>\n'
    orientation = "poLandscape" if landscape else "poPortrait"
    xml += ('  <TfrxReportPage Name="Page1" Orientation="%s" PaperWidth="%d" PaperHeight="%d" '
            'LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">\n'
            % (orientation, width_mm, height_mm))
    titles = title_bands(title, page_width)
    if title_child:
        titles[0].attrs["Child"] = title_child  # printed right below the title
    for band in titles + bands(page_width) + footer_bands(page_width):
        xml += band.xml(page_width)
    xml += '  </TfrxReportPage>\n</TfrxReport>\n'
    with open(os.path.join(OUT, filename), "w", encoding="utf-8", newline="\r\n") as f:
        f.write(xml)


def logo_png(size=48):
    """The brand mark: a blue rounded square with a white bar, as PNG bytes."""
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            corner = min(x, size - 1 - x) + min(y, size - 1 - y) < 6
            bar = size * 0.3 <= x < size * 0.7 and size * 0.42 <= y < size * 0.58
            post = (size * 0.25 <= x < size * 0.38 or size * 0.62 <= x < size * 0.75) and \
                size * 0.2 <= y < size * 0.8
            if corner:
                row += bytes([255, 255, 255, 0])
            elif bar or post:
                row += bytes([255, 255, 255, 255])
            else:
                row += bytes([47, 111, 222, 255])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def picture_prop_data(image, class_name=b"TPNGObject"):
    """Picture.PropData as the designer writes it: property Data, binary."""
    value = bytes([len(class_name)]) + class_name + image
    stream = b"\x04Data\x0a" + struct.pack("<I", len(value)) + value + b"\x00"
    return stream.hex().upper()


def title_bands(title, w):
    b = Band("ReportTitle", "ReportTitle1", 0, 84)
    b.memo(0, 0, w - 220, 32, title, bold=True, size=18, color=NAVY)
    b.memo(w - 220, 4, 220, 18, "Printed [varDateTime]", size=8, align="haRight", color=8421504)
    b.memo(0, 36, w, 36, "[varFilters]", size=9, italic=True)
    b.line(0, 78, w, NAVY, 2)
    return [b]


def footer_bands(w):
    b = Band("PageFooter", "PageFooter1", 1000, 24)
    b.line(0, 2, w, GREY)
    b.memo(0, 4, w / 2, 18, "Horalog", size=8, color=8421504)
    b.memo(w / 2, 4, w / 2, 18, "Page [Page#] of [TotalPages#]", size=8, align="haRight",
           color=8421504)
    return [b]


def columns(w, layout):
    """layout: list of (title, width share, align). Returns [(left, width, title, align)]."""
    total = sum(s[1] for s in layout)
    out, left = [], 0
    for title, share, align in layout:
        width = round(w * share / total)
        out.append((left, width, title, align))
        left += width
    return out


def header_band(name, top, cols):
    b = Band("Header", name, top, 22)
    for left, width, title, align in cols:
        b.memo(left, 0, width, 22, title, bold=True, size=9, align=align, color=16777215,
               fill=NAVY)
    return b


def data_band(name, top, cols, texts, dataset="frxDBDataset1", kind="MasterData", **attrs):
    b = Band(kind, name, top, 20, DataSet=dataset, DataSetName=dataset, **attrs)
    for (left, width, _, align), text in zip(cols, texts):
        b.memo(left, 0, width, 20, text, size=9, align=align, frame=8)
    return b


def f(field, ds="frxDBDataset1"):
    return '<%s."%s">' % (ds, field)


# ---------------------------------------------------------------- the reports

def weekly_timesheet():
    sql = ("SELECT ET.ProjectID, ET.Date, ET.Hours FROM EmployeeTime ET "
           "ORDER BY ET.ProjectID, ET.Date")
    days = [("Mon", 1), ("Tue", 2), ("Wed", 3), ("Thu", 4), ("Fri", 5), ("Sat", 6), ("Sun", 0)]

    def bands(w):
        layout = [("Project", 3, "haLeft")] + [(d, 1, "haRight") for d, _ in days] + \
               [("Total", 1.3, "haRight")]
        cols = columns(w, layout)
        texts = ["[IIF(%s = '', '(holiday, no project)', %s)]" % (f("ProjectID"), f("ProjectID"))] + ["[%s]" % f("DayField%d" % n) for _, n in days] + \
                ["[%s]" % f("Total")]
        data = data_band("MasterData1", 130, cols, texts, RowCount=0)
        foot = Band("Footer", "Footer1", 160, 26)
        foot.memo(cols[0][0], 2, cols[0][1], 22, "Total", bold=True, size=9)
        for (left, width, _, _), (_, n) in zip(cols[1:], days):
            foot.memo(left, 2, width, 22,
                      "[FormatDec(SUM(StrToFloat(%s), MasterData1))]" % f("DayField%d" % n),
                      bold=True, size=9, align="haRight")
        left, width = cols[-1][0], cols[-1][1]
        foot.memo(left, 2, width, 22, "[FormatDec(SUM(StrToFloat(%s), MasterData1))]"
                  % f("Total"), bold=True, size=9, align="haRight", fill=LIGHT)
        foot.line(0, 0, w, NAVY, 2)
        return [header_band("Header1", 100, cols), data, foot]

    report("Weekly timesheet.fr3", "Weekly timesheet",
           "Hours per project and weekday for the period (one line per project)",
           [("SQL", sql), ("Timesheet", "true")], bands, landscape=True)


def hours_by_project():
    sql = ("SELECT ET.ClientID, ET.ProjectID, P.Description, SUM(ET.Hours) AS Hours, "
           "P.Rate, SUM(ET.Hours * P.Rate) AS Cost FROM EmployeeTime ET, Projects P "
           "WHERE P.ProjectID = ET.ProjectID "
           "GROUP BY ET.ClientID, ET.ProjectID, P.Description, P.Rate "
           "ORDER BY ET.ClientID, ET.ProjectID")

    def bands(w):
        cols = columns(w, [("Project", 2, "haLeft"), ("Description", 4, "haLeft"),
                           ("Hours", 1.5, "haRight"), ("Rate", 1.5, "haRight"),
                           ("Cost", 2, "haRight")])
        group = Band("GroupHeader", "GroupHeader1", 130, 26, Condition='frxDBDataset1."ClientID"')
        group.memo(0, 4, w, 20, "Client: [%s]" % f("ClientID"), bold=True, size=10, color=NAVY,
                   fill=LIGHT)
        data = data_band("MasterData1", 160, cols, [
            "[%s]" % f("ProjectID"), "[%s]" % f("Description"),
            "[FormatDec(%s)]" % f("Hours"), "[FormatCurr(%s)]" % f("Rate"),
            "[FormatCurr(%s)]" % f("Cost")])
        gfoot = Band("GroupFooter", "GroupFooter1", 190, 26)
        gfoot.memo(cols[0][0], 2, cols[0][1] + cols[1][1], 20, "Client total", bold=True,
                   size=9)
        gfoot.memo(cols[2][0], 2, cols[2][1], 20,
                   "[FormatDec(SUM(%s, MasterData1))]" % f("Hours"), bold=True, size=9,
                   align="haRight")
        gfoot.memo(cols[4][0], 2, cols[4][1], 20,
                   "[FormatCurr(SUM(%s, MasterData1))]" % f("Cost"), bold=True, size=9,
                   align="haRight")
        summary = Band("ReportSummary", "ReportSummary1", 230, 34)
        summary.line(0, 2, w, NAVY, 2)
        summary.memo(0, 8, cols[0][1] + cols[1][1], 22, "Grand total", bold=True, size=11)
        summary.memo(cols[2][0], 8, cols[2][1], 22,
                     "[FormatDec(SUM(%s, MasterData1))]" % f("Hours"), bold=True, size=11,
                     align="haRight", name="TotalHours")
        summary.memo(cols[4][0], 8, cols[4][1], 22,
                     "[FormatCurr(SUM(%s, MasterData1))]" % f("Cost"), bold=True, size=11,
                     align="haRight", name="TotalCost")
        return [header_band("Header1", 100, cols), group, data, gfoot, summary]

    report("Hours by client and project.fr3", "Hours by client and project",
           "Hours and cost (hours times the project's rate) per client and project",
           [("SQL", sql)], bands)


def hours_by_employee():
    sql = ("SELECT ET.EmployeeID, COUNT(DISTINCT ET.Date) AS Days, SUM(ET.Hours) AS Hours, "
           "SUM(CASE WHEN ET.BillingType = 3 THEN ET.Hours ELSE 0 END) AS Overtime, "
           "SUM(CASE WHEN ET.Approved = 1 THEN ET.Hours ELSE 0 END) AS Approved "
           "FROM EmployeeTime ET GROUP BY ET.EmployeeID ORDER BY ET.EmployeeID")

    def bands(w):
        cols = columns(w, [("Employee", 3, "haLeft"), ("Days", 1, "haRight"),
                           ("Hours", 1.5, "haRight"), ("Overtime", 1.5, "haRight"),
                           ("Approved", 1.5, "haRight")])
        data = data_band("MasterData1", 130, cols, [
            "[%s]" % f("EmployeeID"), "[%s]" % f("Days"), "[FormatDec(%s)]" % f("Hours"),
            "[FormatDec(%s)]" % f("Overtime"), "[FormatDec(%s)]" % f("Approved")])
        summary = Band("ReportSummary", "ReportSummary1", 170, 34)
        summary.line(0, 2, w, NAVY, 2)
        summary.memo(0, 8, cols[0][1], 22, "Total", bold=True, size=11)
        for i, field in ((2, "Hours"), (3, "Overtime"), (4, "Approved")):
            summary.memo(cols[i][0], 8, cols[i][1], 22,
                         "[FormatDec(SUM(%s, MasterData1))]" % f(field), bold=True, size=11,
                         align="haRight")
        return [header_band("Header1", 100, cols), data, summary]

    report("Hours by employee.fr3", "Hours by employee",
           "Days worked, hours, overtime and approved hours per employee",
           [("SQL", sql)], bands)


def expenses():
    sql = ("SELECT X.ExpenseDate, X.EmployeeID, X.ClientID, X.ProjectID, X.ExpenseType, "
           "X.Description, X.Amount, X.Invoice FROM Expenses X "
           "ORDER BY X.ExpenseDate, X.EmployeeID")

    def bands(w):
        cols = columns(w, [("Date", 1.6, "haLeft"), ("Employee", 1.4, "haLeft"),
                           ("Client", 1.3, "haLeft"), ("Project", 1.3, "haLeft"),
                           ("Type", 1.2, "haLeft"), ("Description", 3, "haLeft"),
                           ("Amount", 1.6, "haRight"), ("Invoice", 1.2, "haLeft")])
        data = data_band("MasterData1", 130, cols, [
            "[FormatDate(%s)]" % f("ExpenseDate"), "[%s]" % f("EmployeeID"),
            "[%s]" % f("ClientID"), "[%s]" % f("ProjectID"), "[%s]" % f("ExpenseType"),
            "[%s]" % f("Description"), "[FormatCurr(%s)]" % f("Amount"), "[%s]" % f("Invoice")])
        summary = Band("ReportSummary", "ReportSummary1", 170, 34)
        summary.line(0, 2, w, NAVY, 2)
        summary.memo(0, 8, 300, 22, "Total ([COUNT(MasterData1)] expenses)", bold=True, size=11)
        summary.memo(cols[6][0] - 60, 8, cols[6][1] + 60, 22,
                     "[FormatCurr(SUM(%s, MasterData1))]" % f("Amount"), bold=True, size=11,
                     align="haRight")
        return [header_band("Header1", 100, cols), data, summary]

    report("Expenses.fr3", "Expenses for the period",
           "Every expense dated in the period, with its total", [("SQL", sql)], bands,
           landscape=True)


def estimates():
    # Estimates and time rows side by side in one derived table, so that the
    # filter (employee, division, client, project, task) lands on both. The
    # estimates have no date (a CASE without a match) and count under every
    # timesheet status, so the period and the status narrow the hours only.
    sql = ("SELECT ProjectID, TaskID, MAX(Description) AS Description, SUM(EstHrs) AS EstHrs, "
           "SUM(ActHrs) AS ActHrs FROM (SELECT EmployeeID, ClientID, ProjectID, TaskID, "
           "Description, EstHrs, 0 AS ActHrs, CASE WHEN 1 = 0 THEN EstStart END AS Date, "
           "1 AS Submitted, 1 AS Approved, 1 AS ProjectApproved, 1 AS Archived, 1 AS Estimated "
           "FROM Estimates UNION ALL SELECT EmployeeID, ClientID, ProjectID, TaskID, "
           "'' AS Description, 0 AS EstHrs, Hours AS ActHrs, Date, Submitted, Approved, "
           "ProjectApproved, Archived, 0 AS Estimated FROM EmployeeTime) EstimatesAndHours "
           "GROUP BY ProjectID, TaskID HAVING SUM(Estimated) > 0 ORDER BY ProjectID, TaskID")

    def bands(w):
        cols = columns(w, [("Project", 1.5, "haLeft"), ("Task", 1.5, "haLeft"),
                           ("Description", 3.5, "haLeft"), ("Estimated", 1.3, "haRight"),
                           ("Actual", 1.3, "haRight"), ("Difference", 1.4, "haRight")])
        data = data_band("MasterData1", 130, cols, [
            "[%s]" % f("ProjectID"), "[%s]" % f("TaskID"), "[%s]" % f("Description"),
            "[FormatDec(%s)]" % f("EstHrs"), "[FormatDec(%s)]" % f("ActHrs"),
            "[FormatDec(FracRound(%s) - FracRound(%s))]" % (f("ActHrs"), f("EstHrs"))])
        summary = Band("ReportSummary", "ReportSummary1", 170, 330)
        summary.line(0, 2, w, NAVY, 2)
        summary.memo(0, 8, cols[0][1] + cols[1][1] + cols[2][1], 22, "Total", bold=True, size=11)
        summary.memo(cols[3][0], 8, cols[3][1], 22,
                     "[FormatDec(SUM(%s, MasterData1))]" % f("EstHrs"), bold=True, size=11,
                     align="haRight")
        summary.memo(cols[4][0], 8, cols[4][1], 22,
                     "[FormatDec(SUM(%s, MasterData1))]" % f("ActHrs"), bold=True, size=11,
                     align="haRight")
        summary.memo(0, 40, w, 20, "Estimated and actual hours per task", bold=True, size=10,
                     color=NAVY)
        series = ('<SeriesData><item DataSetName="frxDBDataset1" '
                  'Source1="frxDBDataset1.&#34;TaskID&#34;" Source2="frxDBDataset1.&#34;EstHrs&#34;"/>'
                  '<item DataSetName="frxDBDataset1" Source1="frxDBDataset1.&#34;TaskID&#34;" '
                  'Source2="frxDBDataset1.&#34;ActHrs&#34;"/></SeriesData>')
        summary.raw("TfrxChartView", "Chart1", {"Left": 0, "Top": 64, "Width": w, "Height": 260},
                    series)
        return [header_band("Header1", 100, cols), data, summary]

    report("Estimates against actual.fr3", "Estimates against actual hours",
           "Estimated hours of each task beside the hours booked in the period, with a chart",
           [("SQL", sql)], bands)


def invoice():
    # One line per client the invoice bills; the run appends the invoice's
    # number. Time rows and expenses keep the client they were booked for.
    sql = ("SELECT DISTINCT I.Invoice, I.ClientID, C.Name AS ClientName FROM "
           "(SELECT Invoice, COALESCE(ClientID, '') AS ClientID FROM EmployeeTime UNION "
           "SELECT Invoice, COALESCE(ClientID, '') AS ClientID FROM Expenses) I "
           "LEFT JOIN Clients C ON C.ClientID = I.ClientID")
    # The invoice's lines, hours and expenses alike; the run appends the
    # number and the order by project and task.
    sub = ("SELECT Kind, Invoice, ClientID, Date, EmployeeID, ProjectID, TaskID, Hours, Rate, "
           "Description, Amount FROM (SELECT 'Hours' AS Kind, ET.Invoice, "
           "COALESCE(ET.ClientID, '') AS ClientID, ET.Date, ET.EmployeeID, ET.ProjectID, "
           "ET.TaskID, COALESCE(ET.Hours, 0) AS Hours, COALESCE(P.Rate, 0) AS Rate, "
           "'' AS Description, 0 AS Amount FROM EmployeeTime ET "
           "LEFT JOIN Projects P ON P.ProjectID = ET.ProjectID UNION ALL "
           "SELECT 'Expense' AS Kind, X.Invoice, COALESCE(X.ClientID, '') AS ClientID, "
           "X.ExpenseDate AS Date, X.EmployeeID, X.ProjectID, X.TaskID, 0 AS Hours, 0 AS Rate, "
           "X.Description, COALESCE(X.Amount, 0) AS Amount FROM Expenses X) InvoiceLines")

    x = "frxDBDataset2"
    # What a line bills: the printed (rounded) hours times the rate, to the
    # cent, so that the totals are the sums of the printed lines.
    hours_amount = "Round(FracRound(%s) * %s * 100) / 100" % (f("Hours", x), f("Rate", x))
    expense_amount = "Round(%s * 100) / 100" % f("Amount", x)
    same_client = "(%s = %s)" % (f("ClientID", x), f("ClientID"))

    def bands(w):
        cols = columns(w, [("Date", 1.5, "haLeft"), ("Employee", 1.5, "haLeft"),
                           ("Project", 1.5, "haLeft"), ("Task", 1.5, "haLeft"),
                           ("Hours", 1.2, "haRight"), ("Rate", 1.4, "haRight"),
                           ("Amount", 1.8, "haRight")])
        # The same grid with one wide column where the hours and rate stand.
        xcols = cols[:4] + [(cols[4][0], cols[4][1] + cols[5][1], "Description", "haLeft"),
                            cols[6]]
        amount = cols[6]
        head = Band("Child", "InvoiceHead", 90, 56)
        head.raw("TfrxPictureView", "Logo", {"Left": 0, "Top": 4, "Width": 48, "Height": 48,
                                              "Picture.PropData": picture_prop_data(logo_png())})
        head.memo(56, 4, w / 2, 26, "Invoice [varInvoice]", bold=True, size=14,
                  color=NAVY, name="InvoiceNumber")
        head.memo(w / 2, 4, w / 2, 20, "Date: [varSystemDate]", size=10, align="haRight")

        # One section per client: its own heading, lines and subtotal.
        section = Band("GroupHeader", "ClientHeader", 120, 40, Condition='frxDBDataset1."ClientID"')
        section.memo(0, 12, w, 24, "Bill to: [%s] [%s]" % (f("ClientID"), f("ClientName")),
                     bold=True, size=11, color=NAVY, fill=LIGHT, name="BillTo")
        client = Band("MasterData", "ClientSection", 170, 0, DataSet="frxDBDataset1",
                      DataSetName="frxDBDataset1", PrintIfDetailEmpty="True")

        hours_head = header_band("Header1", 200, cols)
        hours = data_band("HoursLines", 230, cols, [
            "[FormatDate(%s)]" % f("Date", x), "[%s]" % f("EmployeeID", x),
            "[%s]" % f("ProjectID", x), "[%s]" % f("TaskID", x),
            "[FormatDec(FracRound(%s))]" % f("Hours", x), "[FormatCurr(%s)]" % f("Rate", x),
            "[FormatCurr(%s)]" % hours_amount], dataset=x, kind="DetailData",
            Filter="(%s = 'Hours') and %s" % (f("Kind", x), same_client))
        hours_foot = Band("Footer", "Footer1", 260, 30)
        hours_foot.memo(0, 4, 300, 22, "Hours", bold=True, size=10)
        hours_foot.memo(cols[4][0], 4, cols[4][1], 22,
                        "[FormatDec(SUM(FracRound(%s), HoursLines))]" % f("Hours", x), bold=True,
                        size=10, align="haRight", name="InvoiceHours")
        hours_foot.memo(cols[5][0], 4, cols[5][1] + amount[1], 22,
                        "[FormatCurr(SUM(%s, HoursLines))]" % hours_amount, bold=True, size=10,
                        align="haRight", name="HoursTotal")

        exp_head = Band("Header", "Header2", 300, 52)
        exp_head.memo(0, 10, w, 18, "Expenses", bold=True, size=10, color=NAVY)
        for left, width, title, align in xcols:
            exp_head.memo(left, 30, width, 22, title, bold=True, size=9, align=align,
                          color=16777215, fill=NAVY)
        exp = data_band("ExpenseLines", 360, xcols, [
            "[FormatDate(%s)]" % f("Date", x), "[%s]" % f("EmployeeID", x),
            "[%s]" % f("ProjectID", x), "[%s]" % f("TaskID", x), "[%s]" % f("Description", x),
            "[FormatCurr(%s)]" % expense_amount], dataset=x, kind="DetailData",
            Filter="(%s = 'Expense') and %s" % (f("Kind", x), same_client))
        exp_foot = Band("Footer", "Footer2", 390, 30)
        exp_foot.memo(0, 4, 300, 22, "Expenses", bold=True, size=10)
        exp_foot.memo(amount[0] - 100, 4, amount[1] + 100, 22,
                      "[FormatCurr(SUM(%s, ExpenseLines))]" % expense_amount, bold=True,
                      size=10, align="haRight", name="ExpensesTotal")

        subtotal = Band("GroupFooter", "ClientFooter", 420, 34)
        subtotal.memo(0, 6, 400, 22, "Total for [%s]" % f("ClientID"), bold=True, size=10)
        subtotal.memo(amount[0] - 150, 6, amount[1] + 150, 22,
                      "[FormatCurr(SUM(%s, HoursLines) + SUM(%s, ExpenseLines))]"
                      % (hours_amount, expense_amount), bold=True, size=10, align="haRight",
                      name="ClientTotal")

        summary = Band("ReportSummary", "ReportSummary1", 470, 40)
        summary.line(0, 2, w, NAVY, 2)
        summary.memo(0, 10, 300, 24, "Total due", bold=True, size=12)
        summary.memo(amount[0] - 150, 10, amount[1] + 150, 24,
                     "[FormatCurr(SUM(%s, HoursLines) + SUM(%s, ExpenseLines))]"
                     % (hours_amount, expense_amount), bold=True, size=12, align="haRight",
                     name="InvoiceTotal")
        return [head, section, client, hours_head, hours, hours_foot, exp_head, exp, exp_foot,
                subtotal, summary]

    report("Invoice.fr3", "Invoice",
           "Bills the period's hours and expenses not yet invoiced, one section per client "
           "(gives out the next invoice number)",
           [("SQL", sql), ("Invoice", "true"), ("SubSQL", sub), ("varInvoice", "''"),
            ("Status", "Approved")],
           bands, title_child="InvoiceHead")


def audit_trail():
    sql = ("SELECT AU.ModifyDate, AU.EmployeeID, AU.TimesheetDate, AU.State, AU.LoginID "
           "FROM Audit AU ORDER BY AU.ModifyDate DESC")

    def bands(w):
        cols = columns(w, [("When", 2.2, "haLeft"), ("Employee", 1.6, "haLeft"),
                           ("Week of", 1.6, "haLeft"), ("Action", 1.6, "haLeft"),
                           ("By", 1.6, "haLeft")])
        data = data_band("MasterData1", 130, cols, [
            "[FormatDate(%s)] [FormatTime(%s)]" % (f("ModifyDate"), f("ModifyDate")),
            "[%s]" % f("EmployeeID"), "[FormatDate(%s)]" % f("TimesheetDate"),
            "[%s]" % f("State"), "[%s]" % f("LoginID")])
        summary = Band("ReportSummary", "ReportSummary1", 170, 30)
        summary.line(0, 2, w, NAVY, 2)
        summary.memo(0, 6, w, 20, "[COUNT(MasterData1)] actions", bold=True, size=10)
        return [header_band("Header1", 100, cols), data, summary]

    report("Audit trail.fr3", "Audit trail",
           "Every submission, approval and rejection, newest first, with who acted",
           [("SQL", sql)], bands)


def approval_status():
    # One line per employee, billing type and week: the week's state as the
    # timesheet shows it (approved when any row is, else submitted when any
    # is, else not submitted). Flags are read as numbers, never through
    # MAX(), which some servers refuse on their bit columns.
    sql = ("SELECT ET.EmployeeID, ET.BillingType, ET.Date, ET.Hours, "
           "CASE WHEN ET.Submitted = 1 THEN 1 ELSE 0 END AS Submitted, "
           "CASE WHEN ET.Approved = 1 THEN 1 ELSE 0 END AS Approved FROM EmployeeTime ET "
           "ORDER BY ET.EmployeeID, ET.BillingType, ET.Date")
    # The first day of the row's week (the system sets varWeekStartDay, 0 =
    # Sunday); day number 0 is a Saturday.
    week = ("(Trunc(%s) - ((Trunc(%s) + 13 - <varWeekStartDay>) mod 7))"
            % (f("Date"), f("Date")))

    def bands(w):
        cols = columns(w, [("Employee", 2, "haLeft"), ("Week of", 1.6, "haLeft"),
                           ("Billing type", 1.3, "haRight"), ("Hours", 1.3, "haRight"),
                           ("Status", 2.2, "haLeft")])
        group = Band("GroupHeader", "WeekHeader", 125, 0,
                     Condition="%s + '|' + IntToStr(%s) + '|' + FloatToStr(%s)"
                     % (f("EmployeeID"), f("BillingType"), week))
        rows = Band("MasterData", "MasterData1", 130, 0, DataSet="frxDBDataset1",
                    DataSetName="frxDBDataset1")
        status = ("[IIF(SUM(%s, MasterData1) > 0, 'Approved', IIF(SUM(%s, MasterData1) > 0, "
                  "'Submitted', 'UnSubmitted'))]" % (f("Approved"), f("Submitted")))
        line = Band("GroupFooter", "WeekLine", 140, 20)
        for (left, width, _, align), text in zip(cols, [
                "[%s]" % f("EmployeeID"), "[FormatDate(%s)]" % week, "[%s]" % f("BillingType"),
                "[FormatDec(SUM(%s, MasterData1))]" % f("Hours"), status]):
            line.memo(left, 0, width, 20, text, size=9, align=align, frame=8)
        summary = Band("ReportSummary", "ReportSummary1", 170, 30)
        summary.line(0, 2, w, NAVY, 2)
        summary.memo(0, 6, w, 20, "Weeks of the employees with hours in the period",
                     bold=True, size=10)
        return [header_band("Header1", 100, cols), group, rows, line, summary]

    report("Approval status.fr3", "Approval status",
           "The state of each employee's weeks in the period: approved, submitted or not",
           [("SQL", sql), ("varWeekStartDay", "1")], bands)


# ------------------------------------------------------- hours by employee and week

def cross_prop_data(memos_xml):
    """The hex PropData of a cross-tab holding its Memos document (a Delphi
    property stream: name, long string, end of list)."""
    data = memos_xml.encode("utf-8")
    stream = bytes([5]) + b"Memos" + bytes([12]) + struct.pack("<I", len(data)) + data + bytes([0])
    return stream.hex().upper()


def hours_by_employee_and_week():
    """A cross-tab: employees down, weeks across (starting on the division's
    first weekday, varWeekStartDay, computed by the report engine), hours summed
    with row and column totals."""
    sql = ("SELECT ET.EmployeeID, ET.Date, ET.Hours FROM EmployeeTime ET "
           "ORDER BY ET.EmployeeID, ET.Date")

    def memo(name, align, bold=False, fill=None, color=0, fmt=None, text=None):
        a = {"Name": name, "Width": 70, "Height": 20, "HAlign": align, "VAlign": "vaCenter",
             "Font.Name": "Arial", "Font.Height": -12, "Font.Style": 1 if bold else 0,
             "Font.Color": color, "Frame.Typ": 15, "Frame.Color": GREY, "WordWrap": "False"}
        if fill is not None:
            a["Fill.BackColor"] = fill
        if fmt:
            a["DisplayFormat.Kind"], a["DisplayFormat.FormatStr"] = fmt
        if text is not None:
            a["Text"] = text
        return "<TfrxMemoView %s/>" % attrs_xml(a)

    memos = (
        "<cross>"
        "<cellmemos>%s</cellmemos>" % memo("Cell", "haRight", fmt=("fkNumeric", "%2.2f")) +
        "<celltotalmemos>%s</celltotalmemos>" % memo("CellTotal", "haRight", bold=True, fill=LIGHT,
                                                     fmt=("fkNumeric", "%2.2f")) +
        "<columnmemos>%s</columnmemos>" % memo("Week", "haCenter", bold=True, fill=NAVY,
                                                color=16777215, fmt=("fkDateTime", "dd mmm yyyy")) +
        "<columntotalmemos>%s</columntotalmemos>" % memo("WeekTotal", "haCenter", bold=True, fill=NAVY,
                                                         color=16777215, text="Total") +
        "<rowmemos>%s</rowmemos>" % memo("Employee", "haLeft") +
        "<rowtotalmemos>%s</rowtotalmemos>" % memo("EmployeeTotal", "haLeft", bold=True, fill=LIGHT,
                                                   text="Total") +
        "<cornermemos>%s</cornermemos>" % memo("Corner", "haLeft", bold=True, fill=NAVY,
                                               color=16777215, text="Employee") +
        "</cross>")

    def bands(w):
        b = Band("MasterData", "MasterData1", 100, 60, RowCount=1)
        b.raw("TfrxDBCrossView", "DBCross1", {
            "Left": 0, "Top": 4, "Width": w, "Height": 52,
            "DataSet": "frxDBDataset1", "DataSetName": "frxDBDataset1",
            "RowFields.Text": "EmployeeID",
            "ColumnFields.Text": 'WeekStart(<frxDBDataset1."Date">, <varWeekStartDay>)',
            "CellFields.Text": "Hours", "ShowRowTotal": "True", "ShowColumnTotal": "True",
            "PropData": cross_prop_data(memos)})
        return [b]

    report("Hours by employee and week.fr3", "Hours by employee and week",
           "Hours per employee (down) and week (across) for the period, with totals",
           [("SQL", sql), ("varWeekStartDay", "1")], bands, landscape=True)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for make in (weekly_timesheet, hours_by_project, hours_by_employee, expenses, estimates,
                 invoice, audit_trail, approval_status):
        make()
    hours_by_employee_and_week()
    print("templates written to", os.path.normpath(OUT), file=sys.stderr)
