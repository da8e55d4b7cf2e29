/*
 * Points the XDG variables into a temporary folder and checks which paths the product derives from
 * them. The first test covers the ini and variable files, the default project folder and the
 * remembered answer on whether the machine ini file can be written. The second builds up copies of
 * a data file one folder at a time, so each step shows which place wins over the ones before. The
 * variables must be set before the path functions are called, since the expected names follow from
 * them.
 */
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.ProductFiles.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Kavlo;

TEST(ProductFiles, NamesLieInTheRedirectedFolders)
{
  Testing::TTempFolder folder;
  Testing::TScopedEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", folder.File("config"));
  // Of the two folders in the list, the first is the one the machine file is expected in.
  environment.Set("XDG_CONFIG_DIRS", folder.File("etc") + ":/etc/xdg");
  environment.Set("XDG_DOCUMENTS_DIR", folder.File("docs"));

  EXPECT_EQ(GetProductIniFileName(), folder.File("etc/Kavlo/Quenvale5/Quenvale5.ini"));
  EXPECT_EQ(GetProductUserIniFileName(), folder.File("config/Quenvale5/Quenvale5.ini"));
  EXPECT_EQ(GetZBUserVariablesIniFileName(), folder.File("config/Quenvale5/UserVariables.ini"));
  EXPECT_EQ(GetUserPersistentVarFile(), folder.File("config/Quenvale5/PersistentVars.xml"));

  EXPECT_EQ(GetDefaultProjectDir(), folder.File("docs/Quenvale Projects/"));
  // The test itself does not make this folder: asking for the default project folder has to create
  // it.
  EXPECT_TRUE(TPathUtils::DirectoryExists(folder.File("docs/Quenvale Projects")));

  const std::string blocked = folder.Write("blocked", "");
  // Whether the machine file can be written is found out once and kept
  // until forgotten. Below a plain file no folder can ever be made.
  ForgetZarnbuildINIWritable();
  ASSERT_TRUE(TPathUtils::ForceDirectories(folder.File("etc/Kavlo/Quenvale5")));
  folder.Write("etc/Kavlo/Quenvale5/Quenvale5.ini", "[Options]\r\n");
  EXPECT_TRUE(IsZarnbuildINIWritable());
  // A fresh look would now say no, because the folder's parent is a plain file, so a yes can come
  // only from the kept answer.
  environment.Set("XDG_CONFIG_DIRS", blocked);
  EXPECT_TRUE(IsZarnbuildINIWritable()) << "the answer is kept";
  ForgetZarnbuildINIWritable();
  EXPECT_FALSE(IsZarnbuildINIWritable());
  environment.Set("XDG_CONFIG_DIRS", folder.File("elsewhere"));
  EXPECT_FALSE(IsZarnbuildINIWritable()) << "the answer is kept";
  ForgetZarnbuildINIWritable();
  EXPECT_TRUE(IsZarnbuildINIWritable()) << "a missing file in a folder that can be made";
  // The kept answer outlives this test's folders, so it is dropped before other tests of the
  // process can see it.
  ForgetZarnbuildINIWritable();

  // When the project folder cannot be made, the result is empty and not a path that does not
  // exist.
  environment.Set("XDG_DOCUMENTS_DIR", blocked);
  EXPECT_EQ(GetDefaultProjectDir(), "");
}

TEST(ProductFiles, DataFilesAreLookedForBesideTheProgramThenInTheDataFolders)
{
  Testing::TTempFolder folder;
  Testing::TScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", folder.File("user"));
  environment.Set("XDG_DATA_DIRS", folder.File("machine") + ":/usr/share");
  const std::string name = "ProductFilesTest.xml";
  const std::string besideProgram = TPathUtils::GetAppPath() + name;
  // A left-over copy beside the program would be found first and spoil the checks below.
  ASSERT_FALSE(TPathUtils::FileExists(besideProgram));

  // None has it: the one beside the program is named, as the error will say.
  EXPECT_EQ(FindProductDataFile(name), besideProgram);
  ASSERT_TRUE(TPathUtils::ForceDirectories(folder.File("machine/Kavlo/Stylesheets")));
  folder.Write("machine/Kavlo/" + name, "");
  EXPECT_EQ(FindProductDataFile(name), folder.File("machine/Kavlo/" + name));
  EXPECT_EQ(FindProductDataFile("Stylesheets/"), TPathUtils::GetAppPath() + "Stylesheets/") << "the build's copy";
  ASSERT_TRUE(TPathUtils::ForceDirectories(folder.File("user/Kavlo")));
  folder.Write("user/Kavlo/" + name, "");
  // The machine folder still holds its copy, so this shows that the user's folder is searched
  // before it.
  EXPECT_EQ(FindProductDataFile(name), folder.File("user/Kavlo/" + name));
  // The build tree keeps the product's default scripts beside its programs.
  EXPECT_EQ(FindProductDataFile("DefaultActionScripts.xml"), TPathUtils::GetAppPath() + "DefaultActionScripts.xml");
}
