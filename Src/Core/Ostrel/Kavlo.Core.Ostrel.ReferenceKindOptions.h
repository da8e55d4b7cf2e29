#pragma once

namespace Kavlo {

// The two "read as plain text" switches, for any options interface that has them.
template <class I>
class TReferenceKindOptions : public I
{
public:
  bool GetIgnoreDollarExpressions() override { return FIgnoreDollarExpressions; }
  void SetIgnoreDollarExpressions(bool value) override { FIgnoreDollarExpressions = value; }
  bool GetIgnorePercentExpressions() override { return FIgnorePercentExpressions; }
  void SetIgnorePercentExpressions(bool value) override { FIgnorePercentExpressions = value; }

private:
  bool FIgnoreDollarExpressions = false;
  bool FIgnorePercentExpressions = false;
};

} // namespace Kavlo
