// The engine's way into a managed action object: one method per member of
// the action interfaces, taking the bridge stand-ins of the native objects
// and handing the action their proxies. Each stand-in is released when the
// call that received it returns.
using System;
using System.Reflection;
using System.Runtime.ExceptionServices;
using Kavlo.ManagedScriptHost.NativeBridge;

namespace Kavlo.ManagedScriptHost.CustomActions
{
    public sealed class CustomActionAdapter
    {
        // The interfaces an object may implement, as bits of Attach's answer.
        const int CustomAction = 1, ExecuteAction = 2, IteratorAction = 4, DesignTime = 8, DesignTimeCleanup = 16,
                  RenameVariables = 32, MailboxHandler = 64;

        static readonly NativeClassInfoFactory classInfoFactory = new NativeClassInfoFactory();

        object action;

        // Drives the object from now on; answers the interfaces its class implements.
        public int Attach(object action)
        {
            this.action = action;
            int interfaces = 0;
            if (action is ICustomAction) interfaces |= CustomAction;
            if (action is ICustomExecuteAction) interfaces |= ExecuteAction;
            if (action is ICustomIteratorAction) interfaces |= IteratorAction;
            if (action is ICustomActionDesignTime) interfaces |= DesignTime;
            if (action is ICustomActionDesignTimeCleanup) interfaces |= DesignTimeCleanup;
            if (action is ICustomActionRenameVariables) interfaces |= RenameVariables;
            if (action is ICustomActionMailboxHandler) interfaces |= MailboxHandler;
            return interfaces;
        }

        // The stand-in of a native object the engine holds for the managed side.
        public object StandIn(long nativeObject, int classAddr)
        {
            return new NativeObject(nativeObject, classAddr, classInfoFactory);
        }

        // A public instance method of the object by name, with one argument;
        // the method's own failure is raised as it is, not wrapped.
        public object InvokeMethod(string name, object parameter)
        {
            const BindingFlags flags = BindingFlags.InvokeMethod | BindingFlags.Public | BindingFlags.Instance;
            try {
                return action.GetType().InvokeMember(name, flags, null, action, new object[] { parameter });
            } catch (TargetInvocationException failure) {
                ExceptionDispatchInfo.Capture(failure.InnerException).Throw();
                throw;
            }
        }

        // ICustomAction

        public bool ActionValidate(NativeObject context)
        {
            using (context)
                return Standard.Validate(new CustomActionValidateContext(context));
        }

        public bool ActionExecute(NativeObject context)
        {
            using (context)
                return Standard.Execute(new CustomActionExecuteContext(context));
        }

        public bool ActionGetCanTerminate() { return Standard.GetCanTerminate(); }

        public void ActionTerminate(NativeObject context)
        {
            using (context)
                Standard.Terminate(new CustomActionExecuteContext(context));
        }

        // ICustomExecuteAction

        public string ProgramGetExecutablePath(NativeObject context)
        {
            using (context)
                return Program.GetExecutablePath(new CustomActionExecuteContext(context));
        }

        public bool ProgramGetCommandLine(NativeObject context, NativeObject commandLine)
        {
            using (context)
            using (commandLine)
                return Program.GetCommandLine(new CustomActionExecuteContext(context),
                                              new CommandLineBuilder(commandLine));
        }

        public bool ProgramBeforeExecute(NativeObject context, NativeObject commandLine, ref bool redirectStdOut,
                                         ref bool redirectStdErr, ref bool liveCapture, ref bool hideWindow,
                                         ref bool waitForCompletion)
        {
            using (context)
            using (commandLine)
                return Program.BeforeExecute(new CustomActionExecuteContext(context),
                                             new CommandLineBuilder(commandLine), ref redirectStdOut,
                                             ref redirectStdErr, ref liveCapture, ref hideWindow,
                                             ref waitForCompletion);
        }

        public bool ProgramValidate(NativeObject context)
        {
            using (context)
                return Program.Validate(new CustomActionValidateContext(context));
        }

        public bool ProgramOnInterpretResult(NativeObject context, int exitCode)
        {
            using (context)
                return Program.OnInterpretResult(new CustomActionExecuteContext(context), exitCode);
        }

        public bool ProgramOnSuccess(NativeObject context, int exitCode)
        {
            using (context)
                return Program.OnSuccess(new CustomActionExecuteContext(context), exitCode);
        }

        public bool ProgramOnFailure(NativeObject context, int exitCode)
        {
            using (context)
                return Program.OnFailure(new CustomActionExecuteContext(context), exitCode);
        }

        public void ProgramOnStdOut(NativeObject context, string text)
        {
            using (context)
                Program.OnStdOut(new CustomActionExecuteContext(context), text);
        }

        public void ProgramOnStdErr(NativeObject context, string text)
        {
            using (context)
                Program.OnStdErr(new CustomActionExecuteContext(context), text);
        }

        public string ProgramGetStartDir(NativeObject context)
        {
            using (context)
                return Program.GetStartDir(new CustomActionExecuteContext(context));
        }

        // ICustomIteratorAction

        public bool IteratorValidate(NativeObject context)
        {
            using (context)
                return Iterator.Validate(new CustomActionValidateContext(context));
        }

        public bool IteratorOnInitialiseIterator(NativeObject context, NativeObject items)
        {
            using (context)
            using (items)
                return Iterator.OnInitialiseIterator(new CustomActionExecuteContext(context), new StringsObject(items));
        }

        public string IteratorOnGetCurrentValue(NativeObject context, NativeObject items, int iteration)
        {
            using (context)
            using (items)
                return Iterator.OnGetCurrentValue(new CustomActionExecuteContext(context), new StringsObject(items),
                                                  iteration);
        }

        public bool IteratorIsVariableCompulsory(NativeObject context)
        {
            using (context)
                return Iterator.IsVariableCompulsory(new CustomActionExecuteContext(context));
        }

        // The optional interfaces

        public void DesignTimeOnLoaded(NativeObject context)
        {
            using (context)
                ((ICustomActionDesignTime)action).OnLoaded(new CustomActionDesignTimeContext(context));
        }

        public void DesignTimeOnPropertiesChanged(NativeObject context)
        {
            using (context)
                ((ICustomActionDesignTime)action).OnPropertiesChanged(new CustomActionDesignTimeContext(context));
        }

        public void DesignTimeCleanUp(NativeObject context)
        {
            using (context)
                ((ICustomActionDesignTimeCleanup)action).CleanUp(new CustomActionDesignTimeContext(context));
        }

        public void OnRenameVariables(NativeObject context, NativeObject names)
        {
            using (context)
            using (names)
                ((ICustomActionRenameVariables)action).OnRenameVariables(new CustomActionDesignTimeContext(context),
                                                                         new StringsObject(names));
        }

        // The mailbox stays with the object until it is detached: not released here.
        public void MailboxAttach(NativeObject mailbox)
        {
            ((ICustomActionMailboxHandler)action).AttachMailbox(new CustomActionMailbox(mailbox));
        }

        public void MailboxDetach(NativeObject mailbox)
        {
            using (mailbox)
                ((ICustomActionMailboxHandler)action).DetachMailbox(new CustomActionMailbox(mailbox));
        }

        public void MailboxDeliverMessage(NativeObject message, NativeObject context)
        {
            using (context)
                ((ICustomActionMailboxHandler)action).DeliverMessage(new CustomActionMessage(message),
                                                                     new CustomActionMailboxContext(context));
        }

        ICustomAction Standard { get { return (ICustomAction)action; } }
        ICustomExecuteAction Program { get { return (ICustomExecuteAction)action; } }
        ICustomIteratorAction Iterator { get { return (ICustomIteratorAction)action; } }
    }
}
