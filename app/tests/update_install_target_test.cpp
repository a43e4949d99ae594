/*
 * Checks from a table that installTarget keeps the running bundle's folder, and that a running
 * Kivo.app can take the staged name while a bundle under a custom name keeps its own.
 */
#include <gtest/gtest.h>

#include "update/install_target.h"

namespace kivo {
namespace {

// A running Vesk.app becomes Kivo.app when that is staged, yet a staged Vesk.app leaves Kivo.app's
// name alone.
TEST(UpdateInstallTarget, TheNewBundleGoesBesideTheRunningOne) {
  struct Case {
    const char* running;
    const char* bundleName;
    const char* staged;
    const char* target;
  } cases[] = {
      {"/Apps/Kivo.app", "Kivo", "/tmp/s/Kivo.app", "/Apps/Kivo.app"},
      {"/Apps/Vesk.app", "Kivo", "/tmp/s/Kivo.app", "/Apps/Kivo.app"},
      {"/Apps/My Reader.app", "Kivo", "/tmp/s/Kivo.app", "/Apps/My Reader.app"},
      {"/Apps/My Reader.app", "Kivo", "/tmp/s/Vesk.app", "/Apps/My Reader.app"},
      {"/Apps/Kivo.app", "Kivo", "/tmp/s/Vesk.app", "/Apps/Kivo.app"},
      {"/Apps/Kivo.app", "", "/tmp/s/Kivo.app", "/Apps/Kivo.app"},
      {"/Apps/kivo.app", "Kivo", "/tmp/s/Kivo.app", "/Apps/kivo.app"},  // names are exact
      {"/Apps/vesk.app", "Kivo", "/tmp/s/Kivo.app", "/Apps/vesk.app"},
      {"/Apps/Kivo.app", "Kivo", "/tmp/s/Kivo Next.app", "/Apps/Kivo Next.app"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installTarget(c.running, c.bundleName, c.staged), c.target)
        << c.running << " " << c.staged;
  }
}

}  // namespace
}  // namespace kivo
