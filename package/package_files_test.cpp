/*
 * Checks package file paths against fake programs named KESTA and VORMA, first in the scratch
 * directory and then in sub/dir of a second one.
 */
#include "package/package_files.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

TEST(PackageFiles, BesideTheProgram) {
  ScratchDir dir;
  FakePlatform kesta(dir.path(), "KESTA");  // C:\KESTA.EXE
  EXPECT_EQ(PackageFilePath(kesta, "KESTA", "CFG"), "C:\\TARVO.CFG");
  EXPECT_EQ(PackageFilePath(kesta, "KESTA", "SYS"), "C:\\TARVO.SYS");
  FakePlatform vorma(dir.path(), "VORMA");
  // The lower-case name still matches VORMA.EXE, as both sides are upper-cased.
  EXPECT_EQ(PackageFilePath(vorma, "vorma", "SYS"), "C:\\TARVO.SYS");
  // A program file of another name keeps that name.
  EXPECT_EQ(PackageFilePath(vorma, "KESTA", "CFG"), "C:\\VORMA.CFG");

  ScratchDir package;
  package.Write("sub/dir/x", "");
  kesta.SetPackageDirectory(package / "sub/dir");
  // 9 is the length of KESTA.EXE, so the directory with its backslash remains.
  const std::string expected = kesta.ProgramPath().substr(0, kesta.ProgramPath().size() - 9) + "TARVO.CFG";
  EXPECT_EQ(PackageFilePath(kesta, "KESTA", "CFG"), expected);
  EXPECT_EQ(kesta.HostPath(expected), package / "sub/dir/TARVO.CFG");
}

}  // namespace
}  // namespace tarvo
