// How managed code sees the engine's native objects: a factory of managed
// stand-ins, and descriptions of the native classes they stand for.
using System;
using System.Runtime.InteropServices;

namespace Kavlo.ManagedScriptHost.NativeBridge
{
    public interface IReadOnlyCollection
    {
        int Count { get; }
        object GetItem(int index);
    }

    public interface INativeParameterInfo
    {
        string TypeName { get; }
        bool InParam { get; }
        bool OutParam { get; }
        // The identity of the parameter's class; 0 when it is no class.
        int ClassAddr { get; }
    }

    public interface INativeMethodInfo
    {
        string Name { get; }
        // "" for a method without a result.
        string ResultTypeName { get; }
        IReadOnlyCollection Parameters { get; }
        int ResultClassAddr { get; }
    }

    public interface INativePropertyInfo
    {
        string Name { get; }
        string TypeName { get; }
        bool CanGet { get; }
        bool CanSet { get; }
        int ClassAddr { get; }
    }

    public interface INativeClassInfo
    {
        IReadOnlyCollection Methods { get; }
        IReadOnlyCollection Properties { get; }
        string ClassName { get; }
    }

    public interface INativeClassInfoFactory
    {
        INativeClassInfo CreateClassInfo(int classAddr);
    }

    [Guid("9B91F8C2-82FF-42FC-86E8-DBC3E75C0052")]
    public interface IWrapperFactory
    {
        // A managed object standing for the native object behind the handle.
        object CreateWrapper(long nativeObject, int classAddr);
        void SetClassInfoFactory(INativeClassInfoFactory factory);
    }
}
