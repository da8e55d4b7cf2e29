// Managed stand-ins for the engine's native objects. Member calls go to the
// native object through internal calls of the engine, which answer a
// failure with its text instead of raising across the boundary.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Kavlo.ManagedScriptHost.NativeBridge
{
    static class NativeMethods
    {
        // A member of the native object: flags 1 call, 2 read, 4 write.
        // A native object as result comes as resultHandle (and null).
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern object Invoke(long nativeObject, string member, int flags, object[] args,
                                             long[] argHandles, out long resultHandle, out int resultClass,
                                             out string error);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Release(long nativeObject);

        // The class name, then one row per method ("M", name, result type,
        // result class) followed by its parameters ("P", type, class, in,
        // out), then one per property ("R", name, type, class, get, set);
        // fields separated by tabs.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string[] DescribeClass(int classAddr, out string error);
    }

    // A failure the native object reported.
    public sealed class NativeObjectException : Exception
    {
        public NativeObjectException(string message) : base(message) { }
    }

    // Stands for one native object, which it keeps alive until disposed or collected.
    public sealed class NativeObject : IDisposable
    {
        const int CallMethod = 1, GetValue = 2, PutValue = 4;

        long handle;
        readonly int classAddr;
        readonly INativeClassInfoFactory classInfoFactory;

        internal NativeObject(long handle, int classAddr, INativeClassInfoFactory classInfoFactory)
        {
            this.handle = handle;
            this.classAddr = classAddr;
            this.classInfoFactory = classInfoFactory;
        }

        ~NativeObject() { Release(); }

        public void Dispose()
        {
            Release();
            GC.SuppressFinalize(this);
        }

        public int ClassAddr { get { return classAddr; } }

        public INativeClassInfo ClassInfo
        {
            get { return classInfoFactory == null ? null : classInfoFactory.CreateClassInfo(classAddr); }
        }

        public object Invoke(string method, params object[] args) { return Call(method, CallMethod, args); }

        public object GetProperty(string name, params object[] index) { return Call(name, GetValue, index); }

        public void SetProperty(string name, object value) { Call(name, PutValue, new object[] { value }); }

        object Call(string member, int flags, object[] args)
        {
            if (handle == 0)
                throw new ObjectDisposedException("NativeObject");
            args = args ?? new object[0];
            var argHandles = new long[args.Length];
            for (int i = 0; i < args.Length; i++) {
                var native = args[i] as NativeObject;
                if (native != null) {
                    argHandles[i] = native.handle;
                    args[i] = null;
                }
            }
            long resultHandle;
            int resultClass;
            string error;
            object result = NativeMethods.Invoke(handle, member, flags, args, argHandles, out resultHandle,
                                                 out resultClass, out error);
            if (error != null)
                throw new NativeObjectException(error);
            return resultHandle != 0 ? new NativeObject(resultHandle, resultClass, classInfoFactory) : result;
        }

        void Release()
        {
            long released = System.Threading.Interlocked.Exchange(ref handle, 0);
            if (released != 0)
                NativeMethods.Release(released);
        }
    }

    // Makes the stand-ins; the engine creates it by name.
    public sealed class WrapperFactory : IWrapperFactory
    {
        INativeClassInfoFactory classInfoFactory;

        public object CreateWrapper(long nativeObject, int classAddr)
        {
            return new NativeObject(nativeObject, classAddr, classInfoFactory);
        }

        public void SetClassInfoFactory(INativeClassInfoFactory factory) { classInfoFactory = factory; }
    }

    sealed class ReadOnlyList : IReadOnlyCollection
    {
        readonly List<object> items = new List<object>();

        internal void Add(object item) { items.Add(item); }

        public int Count { get { return items.Count; } }

        public object GetItem(int index) { return items[index]; }
    }

    sealed class NativeParameterInfo : INativeParameterInfo
    {
        public string TypeName { get; internal set; }
        public bool InParam { get; internal set; }
        public bool OutParam { get; internal set; }
        public int ClassAddr { get; internal set; }
    }

    sealed class NativeMethodInfo : INativeMethodInfo
    {
        readonly ReadOnlyList parameters = new ReadOnlyList();

        public string Name { get; internal set; }
        public string ResultTypeName { get; internal set; }
        public IReadOnlyCollection Parameters { get { return parameters; } }
        public int ResultClassAddr { get; internal set; }

        internal void AddParameter(NativeParameterInfo parameter) { parameters.Add(parameter); }
    }

    sealed class NativePropertyInfo : INativePropertyInfo
    {
        public string Name { get; internal set; }
        public string TypeName { get; internal set; }
        public bool CanGet { get; internal set; }
        public bool CanSet { get; internal set; }
        public int ClassAddr { get; internal set; }
    }

    sealed class NativeClassInfo : INativeClassInfo
    {
        readonly ReadOnlyList methods = new ReadOnlyList();
        readonly ReadOnlyList properties = new ReadOnlyList();

        public IReadOnlyCollection Methods { get { return methods; } }
        public IReadOnlyCollection Properties { get { return properties; } }
        public string ClassName { get; internal set; }

        internal void AddMethod(NativeMethodInfo method) { methods.Add(method); }
        internal void AddProperty(NativePropertyInfo property) { properties.Add(property); }
    }

    // Describes native classes by asking the engine each time; the engine caches.
    public sealed class NativeClassInfoFactory : INativeClassInfoFactory
    {
        public INativeClassInfo CreateClassInfo(int classAddr)
        {
            string error;
            string[] rows = NativeMethods.DescribeClass(classAddr, out error);
            if (error != null)
                throw new NativeObjectException(error);
            var info = new NativeClassInfo { ClassName = rows[0] };
            NativeMethodInfo method = null;
            for (int i = 1; i < rows.Length; i++) {
                string[] field = rows[i].Split('\t');
                switch (field[0]) {
                case "M":
                    method = new NativeMethodInfo { Name = field[1], ResultTypeName = field[2],
                                                    ResultClassAddr = int.Parse(field[3]) };
                    info.AddMethod(method);
                    break;
                case "P":
                    method.AddParameter(new NativeParameterInfo { TypeName = field[1], ClassAddr = int.Parse(field[2]),
                                                                  InParam = field[3] == "1",
                                                                  OutParam = field[4] == "1" });
                    break;
                case "R":
                    info.AddProperty(new NativePropertyInfo { Name = field[1], TypeName = field[2],
                                                              ClassAddr = int.Parse(field[3]),
                                                              CanGet = field[4] == "1", CanSet = field[5] == "1" });
                    break;
                }
            }
            return info;
        }
    }
}
