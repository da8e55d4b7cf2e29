#include "Core/Kavlo.Core.ReturnCodes.h"

namespace Kavlo {

std::string ReturnCodeToText(int code)
{
  switch (code) {
  case 0:
    return "OK";
  case 1:
    return "BUILDFAILED";
  case 2:
    return "INVALIDARGS";
  case 3:
    return "FILENOTFOUND";
  case 4:
    return "EXPECTEDLOGFILE";
  case 5:
    return "LOGFILEPROBLEM";
  case 6:
    return "INVALIDPROJECT";
  case 7:
    return "PROJTHREADEXCEPTION";
  case 8:
    return "RUNABORTED";
  case 9:
    return "PROJECTLOADERROR";
  case 10:
    return "INITERROR";
  case 11:
    return "VALIDATIONERROR";
  case 12:
    return "PACKAGEERROR";
  case 13:
    return "REQUIREDPACKAGENOTLOADED";
  case 14:
    return "ERRORSETTINGVARIABLE";
  case 15:
    return "UNHANDLEDEXCEPTION";
  case 16:
    return "PARAMFILEMISSING";
  case 17:
    return "PARAMFILEERROR";
  case 21:
    return "PROJECTINFOREADONLY";
  case 23:
    return "EMPTYMAINACTIONLIST";
  case 25:
    return "NOMSXML";
  case 9999:
    return "TERMINATED";
  default:
    return "Unknown Error Code";
  }
}

} // namespace Kavlo
