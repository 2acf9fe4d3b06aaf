#pragma once
// Helpers shared by the tests of every folder.

#include <QTemporaryDir>

#include <string>

namespace vexa::test {

// Each test process gets a registry of its own in a temporary folder
// (VEXA_REGISTRY_DIR), set up by the test main before any test runs.
const QTemporaryDir& processTempDir();

// Folder holding the fixture files of the tests (tests/data in the source).
std::string fixturePath(const std::string& name);

} // namespace vexa::test
