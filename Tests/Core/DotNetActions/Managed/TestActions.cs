// Managed action classes the .NET custom action tests run. They keep what
// they see in the action's property store, where the tests read it.
using System;
using System.Threading;
using Kavlo.ManagedScriptHost.CustomActions;

namespace KVTest
{
    // Standard and decision: Execute echoes Text into Echo, counts the runs
    // of this object in Runs and answers Answer.
    public class Standard : ICustomAction
    {
        int runs;

        public bool Validate(ICustomActionValidateContext context)
        {
            if ((string)context.PropertyStore["Text"] == "")
                context.AddError("Text", "Text is empty");
            return context.ErrorCount == 0;
        }

        public bool Execute(ICustomActionExecuteContext context)
        {
            IPropertyStore store = context.PropertyStore;
            store["Echo"] = (string)store["Text"] + "!";
            store["Runs"] = ++runs;
            return (bool)store["Answer"];
        }

        public bool GetCanTerminate() { return true; }

        public void Terminate(ICustomActionExecuteContext context) { context.PropertyStore["Echo"] = "terminated"; }

        public string Shout(string text) { return text.ToUpperInvariant(); }

        public int Twice(int value) { return 2 * value; }
    }

    // Reaches the action through its action info: logs, sets SHOUT and reads
    // it back into Read, expands Text into Echo, reports progress; with Answer
    // set it then waits up to a minute for a stop request and notes in Echo
    // whether one came.
    public class Reporter : ICustomAction
    {
        public bool Validate(ICustomActionValidateContext context) { return true; }

        public bool Execute(ICustomActionExecuteContext context)
        {
            IActionInfo info = context.ActionInfo;
            IPropertyStore store = context.PropertyStore;
            info.SendLogMessage("managed says hello", 2);
            info.SetVariable("SHOUT", "set by managed");
            store["Read"] = (string)info.GetVariable("SHOUT");
            store["Echo"] = info.ExpandExpression((string)store["Text"]);
            info.SendProgressMessage("halfway there", 50);
            if (!(bool)store["Answer"])
                return true;
            for (int waited = 0; waited < 600 && !info.IsStopSignalled; ++waited)
                Thread.Sleep(100);
            store["Echo"] = info.IsStopSignalled ? "stop seen" : "no stop";
            return true;
        }

        public bool GetCanTerminate() { return false; }

        public void Terminate(ICustomActionExecuteContext context) { }
    }

    // Carries texts both ways: Echo gets the length of Text in UTF-16 units,
    // "|" and Text; SHOUT gets a text holding a NUL, ITEM one holding a lone
    // surrogate, and the log a line holding both.
    public class Carrier : ICustomAction
    {
        public bool Validate(ICustomActionValidateContext context) { return true; }

        public bool Execute(ICustomActionExecuteContext context)
        {
            IActionInfo info = context.ActionInfo;
            IPropertyStore store = context.PropertyStore;
            string text = (string)store["Text"];
            store["Echo"] = text.Length + "|" + text;
            info.SetVariable("SHOUT", "before\0after");
            info.SetVariable("ITEM", "lone \uD800 high");
            info.SendLogMessage("lone \uDC00 low\0and after", 2);
            return true;
        }

        public bool GetCanTerminate() { return false; }

        public void Terminate(ICustomActionExecuteContext context) { }
    }

    // Sets the variable named Variable to Size characters (unless Size is 0),
    // then reads it Reads times, each read a new text of the runtime's
    // heap; with Collect, a collection after every 100 reads. Logs
    // "read <n> times <length> characters" when every read gave the text
    // set, or what it got instead.
    public class Reader : ICustomAction
    {
        public bool Validate(ICustomActionValidateContext context) { return true; }

        public bool Execute(ICustomActionExecuteContext context)
        {
            IActionInfo info = context.ActionInfo;
            IPropertyStore store = context.PropertyStore;
            string name = (string)store["Variable"];
            int size = Convert.ToInt32(store["Size"]);
            int reads = Convert.ToInt32(store["Reads"]);
            string expected = size > 0 ? new string('q', size) : (string)info.GetVariable(name);
            if (size > 0)
                info.SetVariable(name, expected);
            for (int read = 0; read < reads; ++read) {
                string value = (string)info.GetVariable(name);
                if (value != expected) {
                    info.SendLogMessage(string.Format("read {0} gave {1} characters", read, value.Length), 2);
                    return false;
                }
                if ((bool)store["Collect"] && read % 100 == 0)
                    GC.Collect();
            }
            info.SendLogMessage(string.Format("read {0} times {1} characters", reads, expected.Length), 2);
            return true;
        }

        public bool GetCanTerminate() { return false; }

        public void Terminate(ICustomActionExecuteContext context) { }
    }

    // Waits in Execute until terminated.
    public class Waiter : ICustomAction
    {
        readonly ManualResetEvent stop = new ManualResetEvent(false);

        public bool Validate(ICustomActionValidateContext context) { return true; }

        public bool Execute(ICustomActionExecuteContext context)
        {
            context.PropertyStore["Echo"] = "waiting";
            return stop.WaitOne(60000);
        }

        public bool GetCanTerminate() { return true; }

        public void Terminate(ICustomActionExecuteContext context) { stop.Set(); }
    }

    // Fails everywhere with a message the tests look for.
    public class Thrower : ICustomAction, ICustomActionDesignTime
    {
        public bool Validate(ICustomActionValidateContext context) { throw new InvalidOperationException("bad settings"); }
        public bool Execute(ICustomActionExecuteContext context) { throw new InvalidOperationException("no way"); }
        public bool GetCanTerminate() { return false; }
        public void Terminate(ICustomActionExecuteContext context) { }
        public void OnLoaded(ICustomActionDesignTimeContext context) { throw new InvalidOperationException("not loaded"); }

        public void OnPropertiesChanged(ICustomActionDesignTimeContext context)
        {
            throw new InvalidOperationException("not changed");
        }
    }

    // Runs Program with Words; Live chooses live capture, Output collects
    // the output the program printed.
    public class Program : ICustomExecuteAction
    {
        public string GetExecutablePath(ICustomActionExecuteContext context)
        {
            return (string)context.PropertyStore["Program"];
        }

        public bool GetCommandLine(ICustomActionExecuteContext context, ICommandLineBuilder commandLine)
        {
            commandLine.AddArgument("", (string)context.PropertyStore["Words"], 0);
            return true;
        }

        public bool BeforeExecute(ICustomActionExecuteContext context, ICommandLineBuilder commandLine,
                                  ref bool redirectStdOut, ref bool redirectStdErr, ref bool liveCapture,
                                  ref bool hideWindow, ref bool waitForCompletion)
        {
            liveCapture = (bool)context.PropertyStore["Live"];
            redirectStdErr = true;
            context.PropertyStore["Switches"] = string.Format("{0}{1}{2}", redirectStdOut, hideWindow,
                                                              waitForCompletion);
            return true;
        }

        public bool Validate(ICustomActionValidateContext context) { return context.PropertyStore["Program"] != null; }
        public bool OnInterpretResult(ICustomActionExecuteContext context, int exitCode) { return exitCode == 0; }

        public bool OnSuccess(ICustomActionExecuteContext context, int exitCode)
        {
            context.PropertyStore["Result"] = "success " + exitCode;
            return true;
        }

        public bool OnFailure(ICustomActionExecuteContext context, int exitCode)
        {
            context.PropertyStore["Result"] = "failure " + exitCode;
            return false;
        }

        public void OnStdOut(ICustomActionExecuteContext context, string text) { Append(context, "out:" + text); }
        public void OnStdErr(ICustomActionExecuteContext context, string text) { Append(context, "err:" + text); }
        public string GetStartDir(ICustomActionExecuteContext context) { return ""; }

        static void Append(ICustomActionExecuteContext context, string text)
        {
            lock (typeof(Program))
                context.PropertyStore["Output"] = (string)context.PropertyStore["Output"] + text + "|";
        }
    }

    // Iterates over the comma-separated Items and follows the designer's
    // events: Loaded records loading and clean-up, Renamed the renames,
    // Items "bad" fails a change.
    public class Lister : ICustomIteratorAction, ICustomActionDesignTime, ICustomActionDesignTimeCleanup,
                          ICustomActionRenameVariables
    {
        public bool Validate(ICustomActionValidateContext context) { return true; }

        public bool OnInitialiseIterator(ICustomActionExecuteContext context, IStringsObject items)
        {
            foreach (string item in ((string)context.PropertyStore["Items"]).Split(new[] { ',' },
                                                                                   StringSplitOptions.RemoveEmptyEntries))
                items.Add(item);
            return true;
        }

        public string OnGetCurrentValue(ICustomActionExecuteContext context, IStringsObject items, int iteration)
        {
            return items.Item(iteration - 1);
        }

        public bool IsVariableCompulsory(ICustomActionExecuteContext context) { return false; }

        public void OnLoaded(ICustomActionDesignTimeContext context) { context.PropertyStore["Loaded"] = "yes"; }

        public void OnPropertiesChanged(ICustomActionDesignTimeContext context)
        {
            if ((string)context.PropertyStore["Items"] == "bad")
                throw new ArgumentException("bad items");
        }

        public void CleanUp(ICustomActionDesignTimeContext context) { context.PropertyStore["Loaded"] = "cleaned"; }

        public void OnRenameVariables(ICustomActionDesignTimeContext context, IStringsObject names)
        {
            context.PropertyStore["Renamed"] = names.Text;
        }
    }

    // Keeps its mailbox and answers each message through it.
    public class Correspondent : ICustomActionMailboxHandler
    {
        ICustomActionMailbox mailbox;

        public void AttachMailbox(ICustomActionMailbox mailbox) { this.mailbox = mailbox; }
        public void DetachMailbox(ICustomActionMailbox mailbox) { this.mailbox = null; }

        public void DeliverMessage(ICustomActionMessage message, ICustomActionMailboxContext context)
        {
            message.Params = message.Name + " seen";
            mailbox.Post(message);
        }
    }

    // Implements none of the action interfaces.
    public class Plain
    {
    }
}
