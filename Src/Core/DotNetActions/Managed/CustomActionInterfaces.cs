// What a managed class implements to carry out package-defined actions, and
// the engine's objects it is handed while it runs.
using System;

namespace Kavlo.ManagedScriptHost.CustomActions
{
    // The action an object runs for: its settings, its log, the variables it sees.
    public interface IActionInfo
    {
        // A property of the action's store, or a setting of the action, by name.
        object this[string name] { get; set; }
        // statusTag: 0 information, 1 success, 2 warning, 3 error, 4 debug.
        void SendLogMessage(string text, int statusTag);
        void SendProgressMessage(string text, int progress);
        string ExpandExpression(string text);
        object GetVariable(string name);
        void SetVariable(string name, object value);
        bool IsStopSignalled { get; }
    }

    // The action's property values by name.
    public interface IPropertyStore
    {
        object this[string name] { get; set; }
    }

    // A list of texts, in order.
    public interface IStringsObject
    {
        int Count { get; }
        string Item(int index);
        void Add(string text);
        void Clear();
        int IndexOf(string text);
        // The lines, each ended by CR LF.
        string Text { get; set; }
    }

    // The command line of the program an execute-program action starts.
    public interface ICommandLineBuilder
    {
        // quoted: 0 none, 1 single, 2 double, 3 single when needed, 4 double when needed.
        void AddArgument(string name, string value, int quoted);
        // The value is masked wherever the command line is logged.
        void AddPasswordArgument(string name, string value, int quoted);
        void RemoveArgument(string name);
    }

    // A message between actions.
    public interface ICustomActionMessage
    {
        string Name { get; set; }
        string Params { get; set; }
    }

    // Messages posted to an action, oldest first.
    public interface ICustomActionMailbox
    {
        void Post(ICustomActionMessage message);
        // null when none waits.
        ICustomActionMessage Receive();
        int Count { get; }
    }

    // What every context of one call holds.
    public interface ICustomActionContext
    {
        IActionInfo ActionInfo { get; }
        IPropertyStore PropertyStore { get; }
        object PropertySetService { get; }
        object ProjectObjectService { get; }
        object FileSetService { get; }
    }

    public interface ICustomActionExecuteContext : ICustomActionContext
    {
    }

    public interface ICustomActionDesignTimeContext : ICustomActionContext
    {
    }

    public interface ICustomActionValidateContext : ICustomActionContext
    {
        void AddError(string category, string message);
        int ErrorCount { get; }
    }

    public interface ICustomActionMailboxContext : ICustomActionContext
    {
        ICustomActionMailbox Mailbox { get; }
    }

    // An object of the standard or decision base type.
    public interface ICustomAction
    {
        bool Validate(ICustomActionValidateContext context);
        // For a decision, the answer is the decision.
        bool Execute(ICustomActionExecuteContext context);
        bool GetCanTerminate();
        // Called from another thread while Execute runs.
        void Terminate(ICustomActionExecuteContext context);
    }

    // An object of the execute-program base type.
    public interface ICustomExecuteAction
    {
        string GetExecutablePath(ICustomActionExecuteContext context);
        bool GetCommandLine(ICustomActionExecuteContext context, ICommandLineBuilder commandLine);
        bool BeforeExecute(ICustomActionExecuteContext context, ICommandLineBuilder commandLine,
                           ref bool redirectStdOut, ref bool redirectStdErr, ref bool liveCapture,
                           ref bool hideWindow, ref bool waitForCompletion);
        bool Validate(ICustomActionValidateContext context);
        bool OnInterpretResult(ICustomActionExecuteContext context, int exitCode);
        bool OnSuccess(ICustomActionExecuteContext context, int exitCode);
        bool OnFailure(ICustomActionExecuteContext context, int exitCode);
        // With live capture these come on the program's output reader threads.
        void OnStdOut(ICustomActionExecuteContext context, string text);
        void OnStdErr(ICustomActionExecuteContext context, string text);
        string GetStartDir(ICustomActionExecuteContext context);
    }

    // An object of the iterator base type.
    public interface ICustomIteratorAction
    {
        bool Validate(ICustomActionValidateContext context);
        bool OnInitialiseIterator(ICustomActionExecuteContext context, IStringsObject items);
        // iteration counts from 1.
        string OnGetCurrentValue(ICustomActionExecuteContext context, IStringsObject items, int iteration);
        bool IsVariableCompulsory(ICustomActionExecuteContext context);
    }

    // Optional: told of the designer's events on the action.
    public interface ICustomActionDesignTime
    {
        void OnLoaded(ICustomActionDesignTimeContext context);
        void OnPropertiesChanged(ICustomActionDesignTimeContext context);
    }

    // Optional: releases what it holds when its action is cleaned up.
    public interface ICustomActionDesignTimeCleanup
    {
        void CleanUp(ICustomActionDesignTimeContext context);
    }

    // Optional: follows variable renames in its own data.
    public interface ICustomActionRenameVariables
    {
        void OnRenameVariables(ICustomActionDesignTimeContext context, IStringsObject names);
    }

    // Optional: exchanges messages with other actions through its action's mailbox.
    public interface ICustomActionMailboxHandler
    {
        void AttachMailbox(ICustomActionMailbox mailbox);
        void DetachMailbox(ICustomActionMailbox mailbox);
        void DeliverMessage(ICustomActionMessage message, ICustomActionMailboxContext context);
    }
}
