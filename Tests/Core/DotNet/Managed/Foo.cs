// What the .NET hosting tests load: a failure with inner exceptions, and
// calls back into native objects through their stand-ins.
using System;
using Kavlo.ManagedScriptHost.NativeBridge;

namespace Foo
{
    public class Thrower
    {
        public void Throw()
        {
            var innermost = new FormatException("innermost");
            throw new ApplicationException("outer", new InvalidOperationException("middle", innermost));
        }
    }

    public class BridgeUser
    {
        public object Sum(object wrapper) { return ((NativeObject)wrapper).Invoke("Add", 2, (short)3); }

        public string Rename(object wrapper, string name)
        {
            var native = (NativeObject)wrapper;
            native.SetProperty("Name", name);
            return (string)native.GetProperty("Name");
        }

        public void Fail(object wrapper) { ((NativeObject)wrapper).Invoke("Fail"); }

        public string ClassNameOf(object wrapper) { return ((NativeObject)wrapper).ClassInfo.ClassName; }

        // The name of the child's child, through a native object the native side returned.
        public string GrandchildName(object wrapper)
        {
            var child = (NativeObject)((NativeObject)wrapper).GetProperty("Child");
            return (string)child.GetProperty("Name");
        }
    }
}
