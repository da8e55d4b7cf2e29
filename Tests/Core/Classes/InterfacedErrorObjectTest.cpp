/*
 * Checks how exceptions thrown inside SafeCall turn into result codes and into error info that
 * names the object. The error info outlives the call that set it and is emptied by reading, so the
 * order of calls matters.
 */
#include "Core/Classes/Kavlo.Core.Classes.InterfacedErrorObject.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Platform;

namespace {

class TScriptObject : public TInterfacedErrorObject
{
public:
  // Rethrows inside SafeCall, so one method can try any exception type.
  HRESULT Fail(std::exception_ptr error)
  {
    return SafeCall([&] { std::rethrow_exception(error); });
  }
};

} // namespace

TEST(InterfacedErrorObject, SupportsErrorInfoOnlyForItsOwnId)
{
  auto first = std::make_shared<TScriptObject>();
  auto second = std::make_shared<TScriptObject>();
  EXPECT_NE(first->MyID(), second->MyID());
  EXPECT_EQ(first->InterfaceSupportsErrorInfo(first->MyID()), S_OK);
  EXPECT_EQ(first->InterfaceSupportsErrorInfo(second->MyID()), S_FALSE);
  EXPECT_EQ(first->InterfaceSupportsErrorInfo(TGUID{}), S_FALSE);
}

TEST(InterfacedErrorObject, ExceptionBecomesErrorInfo)
{
  auto object = std::make_shared<TScriptObject>();
  // Drops leftovers, so the info read below must come from this failure.
  ClearErrorInfo();
  EXPECT_EQ(object->Fail(std::make_exception_ptr(Exception("Something broke"))), E_UNEXPECTED);
  std::optional<TErrorInfo> info = GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Description, "Something broke");
  EXPECT_EQ(info->Guid, object->MyID());
  EXPECT_EQ(info->Source, "");
  EXPECT_FALSE(GetErrorInfo()); // reading clears it

  EXPECT_EQ(object->Fail(std::make_exception_ptr(EOleSysError("denied", E_INVALIDARG))), E_INVALIDARG);
  // 5 is not negative and would read as success, so it is replaced by a failure code, whereas
  // E_INVALIDARG passes through.
  EXPECT_EQ(object->Fail(std::make_exception_ptr(EOleSysError("odd", 5))), E_UNEXPECTED);
  EXPECT_EQ(object->SafeCall([] {}), S_OK);
}
