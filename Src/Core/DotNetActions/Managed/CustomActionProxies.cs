// Managed stand-ins of the engine's custom-action objects: each forwards to
// the native object through its bridge stand-in, by the names scripts use.
using System;
using Kavlo.ManagedScriptHost.NativeBridge;

namespace Kavlo.ManagedScriptHost.CustomActions
{
    public abstract class NativeProxy
    {
        protected NativeProxy(NativeObject native)
        {
            if (native == null)
                throw new ArgumentNullException("native");
            Native = native;
        }

        // The bridge stand-in of the native object.
        public NativeObject Native { get; private set; }

        // The proxy's stand-in, or the value as it is.
        internal static object Unwrapped(object value)
        {
            var proxy = value as NativeProxy;
            return proxy != null ? proxy.Native : value;
        }
    }

    sealed class ActionInfo : NativeProxy, IActionInfo
    {
        internal ActionInfo(NativeObject native) : base(native) { }

        public object this[string name]
        {
            get { return Native.GetProperty(name); }
            set { Native.SetProperty(name, Unwrapped(value)); }
        }

        public void SendLogMessage(string text, int statusTag) { Native.Invoke("PrivateSendLogMessage", text, statusTag); }

        public void SendProgressMessage(string text, int progress)
        {
            Native.Invoke("PrivateSendProgressMessage", text, progress);
        }

        public string ExpandExpression(string text) { return (string)Native.Invoke("PrivateExpandExpression", text, true); }

        public object GetVariable(string name) { return Native.Invoke("PrivateGetVariable", name); }

        public void SetVariable(string name, object value) { Native.Invoke("PrivateSetVariable", name, Unwrapped(value)); }

        public bool IsStopSignalled { get { return (bool)Native.Invoke("Get_IsStopSignalled"); } }
    }

    sealed class PropertyStore : NativeProxy, IPropertyStore
    {
        internal PropertyStore(NativeObject native) : base(native) { }

        public object this[string name]
        {
            get { return Native.GetProperty(name); }
            set { Native.SetProperty(name, Unwrapped(value)); }
        }
    }

    public sealed class StringsObject : NativeProxy, IStringsObject
    {
        public StringsObject(NativeObject native) : base(native) { }

        public int Count { get { return Convert.ToInt32(Native.GetProperty("Count")); } }
        public string Item(int index) { return (string)Native.Invoke("Item", index); }
        public void Add(string text) { Native.Invoke("Add", text); }
        public void Clear() { Native.Invoke("Clear"); }
        public int IndexOf(string text) { return Convert.ToInt32(Native.Invoke("IndexOf", text)); }

        public string Text
        {
            get { return (string)Native.GetProperty("Text"); }
            set { Native.SetProperty("Text", value); }
        }
    }

    public sealed class CommandLineBuilder : NativeProxy, ICommandLineBuilder
    {
        public CommandLineBuilder(NativeObject native) : base(native) { }

        public void AddArgument(string name, string value, int quoted) { Native.Invoke("AddArgument", name, value, quoted); }

        public void AddPasswordArgument(string name, string value, int quoted)
        {
            Native.Invoke("AddPasswordArgument", name, value, quoted);
        }

        public void RemoveArgument(string name) { Native.Invoke("RemoveArgument2", name); }
    }

    public sealed class CustomActionMessage : NativeProxy, ICustomActionMessage
    {
        public CustomActionMessage(NativeObject native) : base(native) { }

        public string Name
        {
            get { return (string)Native.Invoke("Get_Name"); }
            set { Native.Invoke("Set_Name", value); }
        }

        public string Params
        {
            get { return (string)Native.Invoke("Get_Params"); }
            set { Native.Invoke("Set_Params", value); }
        }
    }

    public sealed class CustomActionMailbox : NativeProxy, ICustomActionMailbox
    {
        public CustomActionMailbox(NativeObject native) : base(native) { }

        public void Post(ICustomActionMessage message)
        {
            var native = message as NativeProxy;
            if (native == null)
                throw new ArgumentException("Only messages the engine made can be posted", "message");
            Native.Invoke("Post", native.Native);
        }

        public ICustomActionMessage Receive()
        {
            var message = Native.Invoke("Receive") as NativeObject;
            return message == null ? null : new CustomActionMessage(message);
        }

        public int Count { get { return Convert.ToInt32(Native.GetProperty("Count")); } }
    }

    public abstract class CustomActionContext : NativeProxy, ICustomActionContext
    {
        protected CustomActionContext(NativeObject native) : base(native) { }

        public IActionInfo ActionInfo
        {
            get
            {
                var info = Native.GetProperty("ActionInfo") as NativeObject;
                return info == null ? null : new ActionInfo(info);
            }
        }

        public IPropertyStore PropertyStore
        {
            get
            {
                var store = Native.GetProperty("PropertyStore") as NativeObject;
                return store == null ? null : new PropertyStore(store);
            }
        }

        public object PropertySetService { get { return Native.GetProperty("PropertySetService"); } }
        public object ProjectObjectService { get { return Native.GetProperty("ProjectObjectService"); } }
        public object FileSetService { get { return Native.GetProperty("FileSetService"); } }
    }

    public sealed class CustomActionExecuteContext : CustomActionContext, ICustomActionExecuteContext
    {
        public CustomActionExecuteContext(NativeObject native) : base(native) { }
    }

    public sealed class CustomActionDesignTimeContext : CustomActionContext, ICustomActionDesignTimeContext
    {
        public CustomActionDesignTimeContext(NativeObject native) : base(native) { }
    }

    public sealed class CustomActionValidateContext : CustomActionContext, ICustomActionValidateContext
    {
        public CustomActionValidateContext(NativeObject native) : base(native) { }

        public void AddError(string category, string message) { Native.Invoke("AddError", category, message); }

        public int ErrorCount { get { return Convert.ToInt32(Native.GetProperty("ErrorCount")); } }
    }

    public sealed class CustomActionMailboxContext : CustomActionContext, ICustomActionMailboxContext
    {
        public CustomActionMailboxContext(NativeObject native) : base(native) { }

        public ICustomActionMailbox Mailbox
        {
            get
            {
                var mailbox = Native.GetProperty("Mailbox") as NativeObject;
                return mailbox == null ? null : new CustomActionMailbox(mailbox);
            }
        }
    }
}
