// The sample templates of other applications, end to end: each loads, is
// laid out over a small dataset with the fields it names, and exports HTML
// holding the expected texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/report/report.h"
#include "platform/report/test_support.h"
#include "platform/sys/datetime.h"

namespace report {
namespace {

using test::N;
using test::T;
using test::VectorRows;

// A dataset to bind under the name the template uses; each row gives one Value per entry of
// fields, in the same order.
struct Dataset {
  const char* name;
  std::vector<std::string> fields;
  std::vector<std::vector<Value>> rows;
};

struct Sample {
  const char* file;
  std::vector<Dataset> datasets;
  // Substrings that the HTML export must contain; the first one is also looked for in the PDF's
  // text.
  std::vector<const char*> expected;
  // Substrings the HTML must not contain; it defaults to empty, so most samples list none.
  std::vector<const char*> absent = {};
};

std::vector<Sample> Samples() {
  // The day number of 2024-03-06, matching the date pinned by HORALOG_FAKE_TIME, so the date
  // fields and the report's own clock print the same day; d + 28 and d + 8 are whole days later.
  const double d = sys::EncodeDate(2024, 3, 6);
  return {
      {"relTeste.fr3",
       {{"Mestre", {"Codigo", "Nome"}, {{N(1), T("Ana")}, {N(2), T("Bruno")}, {N(3), T("Carla")}}}},
       {"TITULO DO RELAT", "Ana", "Bruno", "Carla", ">1<"}},
      {"RelCliente.fr3",
       {{"frxdtsClientes",
         {"CLIENTECODIGOINTERNO", "CLIENTENOME", "CLIENTEEMAIL", "ENDERECOCIDADE", "ENDERECOUF"},
         {{N(7), T("Maria Souza"), T("maria@example.org"), T("Recife"), T("PE")}}}},
       {"Maria Souza", "maria@example.org", "Recife", "CLIENTENOME"}},
      {"02-CustomerSales-MasterDetail.fr3",
       {{"Customers", {"CUSTOMERID", "COMPANYNAME", "CITY", "COUNTRY"},
         {{T("ALFKI"), T("Alfreds Futterkiste"), T("Berlin"), T("Germany")},
          {T("BOTTM"), T("Bottom-Dollar Markets"), T("Tsawassen"), T("Canada")}}},
        {"Orders", {"ORDERID", "ORDERDATE", "REQUIREDDATE", "SHIPPEDDATE", "EMPLOYEENAME"},
         {{N(10643), Value::Date(d), Value::Date(d + 28), Value::Date(d + 8), T("Suyama")}}},
        {"OrderDetails", {"PRODUCTNAME", "QUANTITY", "UNITPRICE", "DISCOUNT"},
         {{T("Spegesild"), N(2), N(12), N(0.25)}, {T("Chartreuse"), N(21), N(18), N(0)}}}},
       // The master band's Filter keeps Canadian customers only.
       {"Bottom-Dollar Markets", "<b>Bottom-Dollar Markets</b>", "10643", "Spegesild", "Chartreuse", "-25%", "Nancy", "strona: 1 / 1",
        "2024-03-06", "396"},
       {"Alfreds Futterkiste"}},
      {"03-CustomerSales-Aggregated.fr3",
       {{"CustomerOrders", {"CUSTOMERID", "COMPANYNAME", "ORDERID", "ORDERDATE", "PRODUCTNAME", "QUANTITY"},
         {{T("A1"), T("Alpha Ltd"), N(1), Value::Date(d), T("Tea"), N(5)},
          {T("A1"), T("Alpha Ltd"), N(1), Value::Date(d), T("Coffee"), N(3)},
          {T("B2"), T("Beta Inc"), N(2), Value::Date(d), T("Sugar"), N(9)}}}},
       {"Alpha Ltd", "Beta Inc", "Tea", "Coffee", "Sugar", "Nazwa produktu", "id=\"page2\""}},
      {"rptCliente.fr3",
       {{"DataSetCliente", {"ID", "NOME", "DATA_NASCIMENTO"}, {{N(1), T("Joana"), Value::Date(d)}}}},
       {"Joana", "CLIENTES", "IDENTIFICADOR", "<img src=\"rptCliente_1.png\""}},
      {"demo-1-v4.fr3",
       {{"Customers", {"Cust No", "Company", "Addr1", "Contact", "Phone", "FAX"},
         {{N(1221), T("Kauai Dive Shoppe"), T("4-976 Sugarloaf Hwy"), T("Erica Norman"), T("808-555-0269"),
           T("808-555-0278")}}}},
       {"Kauai Dive Shoppe", "Erica Norman", "Page 1 of 1", "Customers"}},
  };
}

TEST(ReportSamples, EachLoadsLaysOutAndExports) {
  std::string dir = test::SamplesDir();
  if (dir.empty()) GTEST_SKIP() << "sample templates not found (set HORALOG_FR3_SAMPLES)";
  // Pins sys::Now() for the whole test, so any date or time a template prints is the same on every
  // run.
  setenv("HORALOG_FAKE_TIME", "2024-03-06 10:00:00", 1);
  for (const Sample& s : Samples()) {
    test::TempDir out;
    Report r;
    // ASSERT stops the whole test, so no later sample runs after one fails to load.
    ASSERT_NO_THROW(r.LoadFromFile(dir + "/" + s.file)) << s.file;
    std::vector<std::unique_ptr<VectorRows>> rows;
    for (const Dataset& ds : s.datasets) {
      // BindDataset gets a raw pointer; the rows vector owns each VectorRows until this iteration
      // ends, after both exports have run.
      rows.push_back(std::make_unique<VectorRows>(ds.fields, ds.rows));
      r.BindDataset(ds.name, rows.back().get());
    }
    // The file name without its extension, e.g. "relTeste.fr3" gives "relTeste"; it names both
    // export files.
    std::string stem = std::string(s.file).substr(0, std::string(s.file).rfind('.'));
    // HORALOG_REPORT_TEST_OUT keeps the pages for a look in a browser.
    const char* keep = std::getenv("HORALOG_REPORT_TEST_OUT");
    // When HORALOG_REPORT_TEST_OUT is unset or empty, the files go into the TempDir, which is
    // removed at the end of the iteration.
    std::string html_path = (keep && *keep ? std::string(keep) : out.path()) + "/" + stem + ".html";
    ASSERT_NO_THROW(r.PrepareReport()) << s.file;
    ASSERT_NO_THROW(r.ExportHtml(html_path)) << s.file;
    std::string html = test::TempDir::Read(html_path);
    for (const char* e : s.expected) EXPECT_NE(html.find(e), std::string::npos) << s.file << ": " << e;
    // The same report as PDF, read back as text.
    std::string pdf_path = html_path.substr(0, html_path.size() - 5) + ".pdf";
    // pdf_path is html_path with its five-character ".html" replaced by ".pdf".
    ASSERT_NO_THROW(r.ExportPdf(pdf_path)) << s.file;
    // pdftotext is optional: without it the PDF is only checked to export without throwing.
    if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
      std::string cmd = "pdftotext '" + pdf_path + "' '" + pdf_path + ".txt'";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << s.file;
      EXPECT_NE(test::TempDir::Read(pdf_path + ".txt").find(s.expected[0]), std::string::npos) << s.file;
    }
    for (const char* a : s.absent) EXPECT_EQ(html.find(a), std::string::npos) << s.file << ": " << a;
    // These two texts must not appear in any sample's HTML, whatever its expected list says.
    EXPECT_EQ(html.find("not found"), std::string::npos) << s.file;
    EXPECT_EQ(html.find("unknown"), std::string::npos) << s.file;
  }
}

}  // namespace
}  // namespace report
