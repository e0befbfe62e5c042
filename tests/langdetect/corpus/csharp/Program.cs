using System;

namespace Greeter
{
    internal static class Program
    {
        private static void Main(string[] args)
        {
            string name = args.Length > 0 ? args[0] : "world";
            Console.WriteLine($"Hello, {name}!");
            foreach (var arg in args)
            {
                Console.WriteLine(arg.ToUpperInvariant());
            }
        }
    }
}
