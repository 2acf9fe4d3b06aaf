// The tests' scan class joins the type-code table like any scan class.
#include "CoreTestSupport.h"

namespace {
const vexa::ScanClassRegistration<vexa::test::TTestScan> registration(vexa::test::TTestScan::kCode);
}
