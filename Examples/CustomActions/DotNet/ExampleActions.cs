// The .NET action of Examples/CustomActions (DotNet.qvp5), built by mcs into
// ActionDefs/Assemblies/v4.0/KavloExampleActions.dll beside kavlo-run.
using Kavlo.ManagedScriptHost.CustomActions;

namespace KavloExamples
{
    // Greets Who in the log, sets GREETED, reads it back, expands Text and
    // keeps the expansion in EXPANDED, reporting its progress on the way.
    public class Announce : ICustomAction
    {
        public bool Validate(ICustomActionValidateContext context)
        {
            if ((string)context.PropertyStore["Who"] == "")
                context.AddError("Who", "Who is empty");
            return context.ErrorCount == 0;
        }

        public bool Execute(ICustomActionExecuteContext context)
        {
            IActionInfo info = context.ActionInfo;
            IPropertyStore store = context.PropertyStore;
            string who = (string)store["Who"];
            info.SendLogMessage("Hello " + who + " from C#", 0);
            info.SendProgressMessage("greeted", 50);
            info.SetVariable("GREETED", who);
            info.SendLogMessage("C# reads GREETED: " + (string)info.GetVariable("GREETED"), 0);
            info.SetVariable("EXPANDED", info.ExpandExpression((string)store["Text"]));
            info.SendProgressMessage("done", 100);
            return true;
        }

        public bool GetCanTerminate() { return false; }

        public void Terminate(ICustomActionExecuteContext context) { }
    }
}
